// Parsed addresses and the checks that decide where the launcher may fetch from.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::net {

// An absolute http(s) address taken apart. `text` is the normalised form that is sent: an explicit default port
// (443 for https, 80 for http) is dropped, so `port` holds only a port other than the scheme's default.
struct Url {
    std::string text;
    std::string scheme; // Lower case.
    std::string user;
    std::string password;
    std::string host; // ASCII lower case; an IPv6 literal keeps its brackets: "[::1]".
    std::optional<std::uint16_t> port;
    std::string path;
};

// Parses an absolute address. InvalidInput "invalid download URL" for anything that is not one. Pure; any thread.
[[nodiscard]] Result<Url> parse_url(std::string_view text);

// True for "localhost", 127.0.0.0/8 and [::1]: the only hosts plain http may reach. Pure; any thread.
[[nodiscard]] bool is_loopback_host(std::string_view host);

// The allowed-source check of a client: answers whether an address (the first one and every redirect) may be
// fetched. Called on the thread making the request; must not block.
using SourceCheck = std::function<bool(Url const&)>;

// The check the launcher's callers build for their download sources: https, the scheme's default port, no user
// name or password, and a host equal to one of `hosts` as a whole (a sub-domain does not match).
[[nodiscard]] SourceCheck allow_https_hosts(std::vector<std::string> hosts);

// One path segment of an address built from outside text: every byte but the unreserved ones (letters, digits,
// '-', '.', '_', '~') as %XX, so '/', '?', '#' and '%' cannot change which resource is asked for. Pure; any thread.
[[nodiscard]] std::string encode_path_segment(std::string_view text);

} // namespace orvane::net
