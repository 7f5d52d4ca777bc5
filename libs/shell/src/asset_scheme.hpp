// The orvane:// scheme that serves the embedded front end to the webview.
#pragma once

#include <orvane/shell/assets.hpp>

#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvane::shell {

inline constexpr std::string_view asset_scheme = "orvane";
// Every page of ours lives under this origin; the bridge answers nothing else.
inline constexpr std::string_view asset_origin = "orvane://app";

// What the scheme serves; must outlive the context.
struct AssetSite {
    AssetTable assets;
    std::string content_policy;
    std::string fallback_path; // Served for a path the table lacks; empty: 404.
};

// Registers the scheme on `context`, secure and CORS-enabled, answering from `site`: the decoded file with its
// MIME type and the content-security policy header, or the fallback (else 404) for a path the table lacks.
// Main thread.
void register_asset_scheme(WebKitWebContext* context, AssetSite const& site);

// True when `uri` is a page or resource of our own origin.
[[nodiscard]] bool is_own_origin(std::string_view uri);

} // namespace orvane::shell
