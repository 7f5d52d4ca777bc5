// A loopback port held by a test for as long as it runs, so no other program can take it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace orvane::testing {

enum class Connections : bool { Refused, AcceptedAndIgnored };

// Refused: the socket never listens, so a connection is refused at once. AcceptedAndIgnored: it listens, so the
// system completes every connection, and nobody ever reads a request or answers.
class LoopbackPort {
public:
    explicit LoopbackPort(Connections connections)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (connections == Connections::AcceptedAndIgnored)
            ::listen(m_socket, 8);
    }
    LoopbackPort(LoopbackPort const&) = delete;
    LoopbackPort& operator=(LoopbackPort const&) = delete;
    ~LoopbackPort() { ::close(m_socket); }

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] std::string root() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

} // namespace orvane::testing
