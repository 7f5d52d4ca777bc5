/*
 * Lays a JSON object of service names and root addresses over a base set of endpoints, or moves a
 * set's services to one common root. File text passes through the JSON parser, each name is looked
 * up in `services`, and each address goes through `checked_root` before it is written to the field
 * the table's member pointer selects. The functions change their own copy of the base, so a
 * refused document yields an error and no half-applied set.
 */
#include <orvane/net/service_endpoints.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/net/url.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <utility>

namespace orvane::net {

namespace {

// The one list of service names; the README's table follows it.
constexpr std::array services {
    std::pair { std::string_view("vendor_meta"), &ServiceEndpoints::vendor_meta },
    std::pair { std::string_view("vendor_assets"), &ServiceEndpoints::vendor_assets },
    std::pair { std::string_view("fabric_meta"), &ServiceEndpoints::fabric_meta },
    std::pair { std::string_view("quilt_meta"), &ServiceEndpoints::quilt_meta },
    std::pair { std::string_view("forge_maven"), &ServiceEndpoints::forge_maven },
    std::pair { std::string_view("neoforge_maven"), &ServiceEndpoints::neoforge_maven },
    std::pair { std::string_view("adoptium"), &ServiceEndpoints::adoptium },
    std::pair { std::string_view("identity"), &ServiceEndpoints::identity },
    std::pair { std::string_view("xbox_user"), &ServiceEndpoints::xbox_user },
    std::pair { std::string_view("xbox_xsts"), &ServiceEndpoints::xbox_xsts },
    std::pair { std::string_view("game_services"), &ServiceEndpoints::game_services },
    std::pair { std::string_view("name_lookup"), &ServiceEndpoints::name_lookup },
    std::pair { std::string_view("modrinth"), &ServiceEndpoints::modrinth },
    std::pair { std::string_view("paper"), &ServiceEndpoints::paper },
    std::pair { std::string_view("purpur"), &ServiceEndpoints::purpur },
    std::pair { std::string_view("release_feed"), &ServiceEndpoints::release_feed },
    std::pair { std::string_view("ollama"), &ServiceEndpoints::ollama },
};

core::CoreError refused(std::string_view why)
{
    return core::CoreError::invalid_input(fmt::format("endpoints file: {}", why));
}

// The root is the text as written, not the parser's normalised form: parsing here only decides
// whether the address is accepted. Trailing slashes are all dropped, so a value ending in `/api//`
// is stored ending in `/api`.
Result<std::string> checked_root(std::string_view name, json::Value const& value)
{
    if (!value.is_string())
        return fail(refused(fmt::format("the address of `{}` is not a text", name)));
    auto const url = parse_url(value.as_string());
    // `parse_url` refuses schemes other than http and https and lower-cases the one it returns, so
    // whatever is not "http" here is https.
    if (!url || (url->scheme == "http" && !is_loopback_host(url->host)))
        return fail(refused(fmt::format("`{}` needs an https address, or http to a loopback host", name)));
    std::string root = value.as_string();
    while (root.ends_with('/'))
        root.pop_back();
    return root;
}

Result<std::string> read_whole_file(std::filesystem::path const& file)
{
    // Reads errno when called, not when defined, so it has to run before another system call can
    // overwrite the value.
    auto io_failure = [&] { return core::CoreError::io(file, std::error_code(errno, std::system_category())); };
    int const fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(io_failure());
    std::string text;
    std::array<char, 16384> block;
    for (;;) {
        auto const got = ::read(fd, block.data(), block.size());
        // A signal interrupted the read before it delivered bytes; nothing is lost by asking
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Captured before the close, which may change errno. At end of file (`got` is 0) it is
            // built too, but goes unused.
            auto const failure = io_failure();
            ::close(fd);
            if (got < 0)
                return fail(failure);
            return text;
        }
        text.append(block.data(), static_cast<std::size_t>(got));
    }
}

} // namespace

Result<ServiceEndpoints> apply_endpoint_overrides(ServiceEndpoints base, std::string_view document)
{
    auto parsed = json::parse(document);
    if (!parsed)
        return fail(json::to_core_error(parsed.error()));
    if (!parsed->is_object())
        return fail(refused("expected a JSON object from service name to address"));
    std::set<std::string, std::less<>> seen;
    for (auto const& member : parsed->members()) {
        auto const* service = std::find_if(services.begin(), services.end(),
                                           [&](auto const& entry) { return entry.first == member.key; });
        if (service == services.end())
            return fail(refused(fmt::format("unknown service `{}`", member.key)));
        // A repeated name is refused rather than letting the later address win.
        if (!seen.insert(member.key).second)
            return fail(refused(fmt::format("`{}` is given twice", member.key)));
        base.*(service->second) = ORVANE_TRY(checked_root(member.key, member.value));
    }
    return base;
}

// A file that cannot be read, a missing one included, is an error and not a quiet return to
// `base`.
Result<ServiceEndpoints> load_service_endpoints(std::filesystem::path const& file, ServiceEndpoints base)
{
    return apply_endpoint_overrides(std::move(base), ORVANE_TRY(read_whole_file(file)));
}

// `keep` is asked about each non-empty address and must hold a callable; where it answers false,
// `root` replaces the address exactly as passed. An empty address stays empty without `keep` being
// asked.
ServiceEndpoints move_services_to(ServiceEndpoints base, std::string_view root,
                                  std::function<bool(std::string_view)> const& keep)
{
    for (auto const& service : services) {
        auto& current = base.*(service.second);
        if (!current.empty() && !keep(current))
            current = std::string(root);
    }
    return base;
}

} // namespace orvane::net
