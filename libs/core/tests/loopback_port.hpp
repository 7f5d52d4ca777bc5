// A loopback port held for as long as its holder runs, so no other program can take it: the tests' and the web
// harness's stand-in for a service that is down or silent.
#pragma once

#include <orvane/core/error.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace orvane::testing {

enum class Connections : bool { Refused, AcceptedAndIgnored };

class LoopbackPort {
public:
    // Binds a free port of 127.0.0.1. Refused: the socket never listens, so a connection is refused at once.
    // AcceptedAndIgnored: it listens, so the system completes every connection, and nobody ever reads a request or
    // answers. Other with the system's reason when no port can be held so.
    [[nodiscard]] static Result<LoopbackPort> hold(Connections connections)
    {
        core::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!socket.valid() || ::bind(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0
            || ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0
            || (connections == Connections::AcceptedAndIgnored && ::listen(socket.get(), 8) != 0))
            return fail(core::CoreError::other("no loopback port could be held: "
                                               + std::error_code(errno, std::system_category()).message()));
        return LoopbackPort(std::move(socket), ntohs(address.sin_port));
    }

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:{port}".
    [[nodiscard]] std::string root() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    LoopbackPort(core::UniqueFd socket, std::uint16_t port) : m_socket(std::move(socket)), m_port(port) { }

    core::UniqueFd m_socket;
    std::uint16_t m_port;
};

} // namespace orvane::testing
