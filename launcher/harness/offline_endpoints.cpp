#include "closed_port.hpp"

#include <orvane/core/error.hpp>
#include <orvane/net/url.hpp>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace orvane::launcher {

namespace {

core::CoreError bind_failure()
{
    return core::CoreError::other(
        fmt::format("no loopback port could be held closed: {}", std::error_code(errno, std::system_category()).message()));
}

} // namespace

ClosedPort::ClosedPort(core::UniqueFd socket, std::string root)
    : m_socket(std::move(socket))
    , m_root(std::move(root))
{
}

Result<ClosedPort> ClosedPort::reserve()
{
    core::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return fail(bind_failure());
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0
        || ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail(bind_failure());
    auto root = fmt::format("http://127.0.0.1:{}", ntohs(address.sin_port));
    return ClosedPort(std::move(socket), std::move(root));
}

net::ServiceEndpoints endpoints_off_the_network(std::vector<std::string> const& connect_to, std::string_view closed)
{
    auto const routed = [&](std::string_view root) {
        auto const url = net::parse_url(root);
        if (!url)
            return false;
        auto const port = url->port.value_or(url->scheme == "https" ? std::uint16_t { 443 } : std::uint16_t { 80 });
        auto const prefix = fmt::format("{}:{}:", url->host, port);
        return std::any_of(connect_to.begin(), connect_to.end(),
                           [&](std::string const& rule) { return rule.starts_with(prefix); });
    };
    return net::move_services_to(net::ServiceEndpoints {}, closed, routed);
}

} // namespace orvane::launcher
