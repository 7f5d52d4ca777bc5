/*
 * Parses, resolves and judges web addresses on top of libcurl's URL API. `parse_url` and
 * `resolve_url` load a handle and pass it to `take_apart`, which turns it into a `Url` with
 * lower-cased scheme and host. The host checks compare against lower-case names and so depend on
 * that step. Parsing failures share one error that does not tell which step refused.
 */
#include "curl_handles.hpp"
#include "url_resolve.hpp"

#include <orvane/core/error.hpp>

#include <fmt/format.h>

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

namespace orvane::net {

namespace {

// The message leaves out the address itself, which can carry a user name and password.
core::CoreError invalid_url()
{
    return core::CoreError::invalid_input("invalid download URL");
}

// One part of a parsed address; empty when the address has none.
std::string url_part(CURLU* handle, CURLUPart part, unsigned flags = 0)
{
    char* raw = nullptr;
    // A failed lookup looks the same as an absent part, so a caller that needs the part has to
    // test for empty.
    if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK)
        return {};
    CurlText const owned(raw);
    return owned ? std::string(owned.get()) : std::string();
}

// Changes A to Z alone, whatever the locale; bytes of 0x80 and above pass through as they are.
std::string ascii_lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return text;
}

// Expects a handle that already holds a URL, and modifies it: `text` is read last so that it
// contains the lower-cased host.
Result<Url> take_apart(CURLU* handle)
{
    Url url;
    url.scheme = ascii_lower(url_part(handle, CURLUPART_SCHEME));
    if (url.scheme != "http" && url.scheme != "https")
        return fail(invalid_url());
    url.host = ascii_lower(url_part(handle, CURLUPART_HOST));
    if (url.host.empty())
        return fail(invalid_url());
    url.user = url_part(handle, CURLUPART_USER);
    url.password = url_part(handle, CURLUPART_PASSWORD);
    // With this flag a port equal to the scheme's default is reported as none: https with 443
    // leaves `port` unset, while 8443 is kept.
    if (auto const port = url_part(handle, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT); !port.empty()) {
        std::uint16_t value = 0;
        auto const [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // `error` catches a number above 65535, the end check catches characters left after the
        // digits.
        if (error != std::errc() || end != port.data() + port.size())
            return fail(invalid_url());
        url.port = value;
    }
    url.path = url_part(handle, CURLUPART_PATH);
    // The host is set back lower-cased so the text sent and the host checked are the same name.
    if (curl_url_set(handle, CURLUPART_HOST, url.host.c_str(), 0) != CURLUE_OK)
        return fail(invalid_url());
    url.text = url_part(handle, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (url.text.empty())
        return fail(invalid_url());
    return url;
}

// libcurl receives C strings, which stop at the first NUL; without this test the rest of the text
// would be dropped unnoticed.
bool has_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

} // namespace

Result<Url> parse_url(std::string_view text)
{
    if (has_nul(text))
        return fail(invalid_url());
    UrlHandle const handle(curl_url());
    if (!handle)
        return fail(invalid_url());
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        return fail(invalid_url());
    return take_apart(handle.get());
}

// With a base path of `/a/b`, the reference `c` gives `/a/c`. The result passes the same scheme
// and host checks as a directly parsed address.
Result<Url> resolve_url(Url const& base, std::string_view reference)
{
    if (has_nul(reference))
        return fail(invalid_url());
    UrlHandle const handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.text.c_str(), 0) != CURLUE_OK)
        return fail(invalid_url());
    // Setting a URL on a handle that already holds one resolves it as a reference relative to that one.
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(reference).c_str(), 0) != CURLUE_OK)
        return fail(invalid_url());
    return take_apart(handle.get());
}

// Takes the host as `Url` holds it: lower-case, an IPv6 literal in its brackets. Names other than
// "localhost" are not looked up.
bool is_loopback_host(std::string_view host)
{
    if (host == "localhost")
        return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address {};
        std::string const literal(host.substr(1, host.size() - 2));
        // Compares the binary address, so `[::1]` and `[0:0:0:0:0:0:0:1]` both match.
        return inet_pton(AF_INET6, literal.c_str(), &address) == 1
            && std::memcmp(&address, &in6addr_loopback, sizeof address) == 0;
    }
    in_addr address {};
    std::string const literal(host);
    return inet_pton(AF_INET, literal.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Hosts must match whole, so a subdomain needs its own entry, and an empty list accepts nothing.
// The returned check owns its set and can outlive this call.
SourceCheck allow_https_hosts(std::vector<std::string> hosts)
{
    std::set<std::string, std::less<>> accepted;
    for (auto& host : hosts)
        accepted.insert(ascii_lower(std::move(host)));
    return [accepted = std::move(accepted)](Url const& url) {
        return url.scheme == "https" && !url.port && url.user.empty() && url.password.empty()
            && accepted.contains(url.host);
    };
}

// Works byte by byte, and a slash is encoded too, so the text stays one segment: `a b/c` becomes
// `a%20b%2Fc`. Pass raw text, as an existing `%20` would become `%2520`.
std::string encode_path_segment(std::string_view text)
{
    std::string encoded;
    for (char const c : text) {
        bool const unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved)
            encoded += c;
        else
            encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return encoded;
}

} // namespace orvane::net
