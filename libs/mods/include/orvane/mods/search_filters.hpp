// The catalogue filters of a search: cleaned from what the front end sends, or taken from an instance.
#pragma once

#include <orvane/db/instances.hpp>
#include <orvane/mods/content.hpp>

#include <optional>
#include <string>

namespace orvane::mods {

struct SearchFilters {
    std::optional<std::string> game_version;
    std::optional<std::string> loader;
    friend bool operator==(SearchFilters const&, SearchFilters const&) = default;
};

// The version passes unchanged (untrimmed) when something is left of it without blanks at its ends. The loader
// counts for mods only: trimmed and lower-cased, none when that leaves "" or "any". Pure.
[[nodiscard]] SearchFilters normalize_search_filters(ContentKind kind, std::optional<std::string> const& game_version,
                                                     std::optional<std::string> const& loader);
// As for mods: a modpack search always takes the loader.
[[nodiscard]] SearchFilters normalize_pack_filters(std::optional<std::string> const& game_version,
                                                   std::optional<std::string> const& loader);

// For mods, the instance's loader lower-cased, none for "vanilla", "paper" and "purpur"; none for other kinds.
[[nodiscard]] std::optional<std::string> catalogue_loader_filter(db::InstanceRow const& instance, ContentKind kind);

} // namespace orvane::mods
