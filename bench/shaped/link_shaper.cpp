// A network link in user space, for benchmarks: a TCP pass-through from 127.0.0.1:LISTEN to 127.0.0.1:TARGET that
// holds each direction's bytes for half the round trip and then lets them out through one token bucket per
// direction at the link's rate, shared by every connection (round robin between them, as a fair queue would).
// A new connection's first bytes also wait one round trip, for the TCP handshake loopback skips. It looks at no
// byte, so TLS and HTTP/2 pass untouched.
//
//   link_shaper LISTEN_PORT TARGET_PORT RTT_MS RATE_MBIT SAMPLES_FILE
//
// Every 100 ms it appends "WALL_SECONDS HELD_DOWN HELD_UP DELIVERED_DOWN CONNECTIONS" to SAMPLES_FILE: the bytes on
// the link (read, not yet delivered) towards the client and towards the server, and the bytes delivered to
// clients so far. It runs until SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Nanoseconds = std::chrono::nanoseconds;

constexpr std::size_t read_bytes = 256 * 1024;
constexpr Nanoseconds sample_interval = std::chrono::milliseconds(100);

volatile sig_atomic_t stopping = 0;

void on_stop(int)
{
    stopping = 1;
}

struct Chunk {
    Clock::time_point ready_at;
    std::string bytes;
    std::size_t offset = 0;
};

struct Connection;

// One direction of one connection: what was read from `from` and waits to be written to `to`.
struct Pipe {
    Connection* connection = nullptr;
    int from = -1;
    int to = -1;
    std::deque<Chunk> chunks;
    std::size_t held = 0;
    bool readable = false;      // `from` may have bytes: told by epoll, cleared once a read would block.
    bool source_ended = false;  // `from` sent its last byte.
    bool blocked = false;       // `to` would block: wait for it to drain.
    bool shut = false;          // The end was passed on.
};

struct Connection {
    int client = -1;
    int server = -1;
    Pipe up;   // client -> server
    Pipe down; // server -> client
    Clock::time_point opened;
    bool dead = false;
};

// The link's rate in one direction, shared by every pipe of that direction.
struct Bucket {
    double bytes_per_second = 0;
    double tokens = 0;
    double capacity = 0;
    Clock::time_point filled = Clock::now();

    void refill(Clock::time_point now)
    {
        tokens = std::min(capacity, tokens + bytes_per_second * std::chrono::duration<double>(now - filled).count());
        filled = now;
    }
    // When `bytes` tokens will be there.
    Clock::time_point ready_for(double bytes, Clock::time_point now) const
    {
        auto const missing = std::max(0.0, bytes - tokens);
        return now + std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(missing / bytes_per_second));
    }
};

struct Link {
    Nanoseconds one_way {};
    Nanoseconds handshake {};
    std::size_t hold_limit = 0; // Per pipe: past it, its source is not read until the link drains.
    Bucket down;
    Bucket up;
    std::list<std::unique_ptr<Connection>> connections;
    std::uint64_t delivered_down = 0;
};

void set_nonblocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int const one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connect_to(std::uint16_t port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    set_nonblocking(fd);
    return fd;
}

int listen_on(std::uint16_t port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int const one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 512) != 0) {
        std::perror("link_shaper: listen");
        std::exit(1);
    }
    return fd;
}

// Reads what `pipe.from` has, up to the hold limit. The bytes become ready half a round trip later (a new
// connection's first ones a whole handshake later).
void read_into(Link& link, Pipe& pipe, Clock::time_point now, Nanoseconds not_before_offset)
{
    static char buffer[read_bytes];
    while (pipe.readable && !pipe.source_ended && pipe.held < link.hold_limit) {
        auto const got = ::read(pipe.from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            pipe.readable = false;
            if (errno != EAGAIN)
                pipe.connection->dead = true;
            return;
        }
        if (got == 0) {
            pipe.source_ended = true;
            return;
        }
        auto const start = std::max(now, pipe.connection->opened + not_before_offset);
        pipe.held += static_cast<std::size_t>(got);
        pipe.chunks.push_back({ start + link.one_way, std::string(buffer, static_cast<std::size_t>(got)), 0 });
    }
}

// Writes ready chunks of the pipes of one direction, round robin, as far as the bucket allows. Returns when it
// should be called again (max() when nothing waits on time).
Clock::time_point release(Link& link, Bucket& bucket, Pipe Connection::*side, Clock::time_point now)
{
    bucket.refill(now);
    auto next = Clock::time_point::max();
    for (bool wrote = true; wrote;) {
        wrote = false;
        for (auto& owned : link.connections) {
            auto& pipe = (*owned).*side;
            if (owned->dead || pipe.blocked || pipe.chunks.empty())
                continue;
            auto& chunk = pipe.chunks.front();
            if (chunk.ready_at > now) {
                next = std::min(next, chunk.ready_at);
                continue;
            }
            // A slice per turn keeps the connections interleaved finely, as packets would be.
            auto const slice = std::min<std::size_t>(chunk.bytes.size() - chunk.offset, 16 * 1024);
            if (bucket.tokens < static_cast<double>(slice)) {
                next = std::min(next, bucket.ready_for(static_cast<double>(slice), now));
                continue;
            }
            auto const sent = ::write(pipe.to, chunk.bytes.data() + chunk.offset, slice);
            if (sent < 0) {
                if (errno == EAGAIN)
                    pipe.blocked = true;
                else if (errno != EINTR)
                    owned->dead = true;
                continue;
            }
            wrote = true;
            bucket.tokens -= static_cast<double>(sent);
            chunk.offset += static_cast<std::size_t>(sent);
            pipe.held -= static_cast<std::size_t>(sent);
            if (side == &Connection::down)
                link.delivered_down += static_cast<std::uint64_t>(sent);
            if (chunk.offset == chunk.bytes.size())
                pipe.chunks.pop_front();
        }
    }
    return next;
}

void close_connection(int epoll, Connection& connection)
{
    for (int fd : { connection.client, connection.server }) {
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
    }
}

// Passes each ended source on once its bytes are through; true when both directions are over.
bool finish_pipes(Connection& connection)
{
    for (auto* pipe : { &connection.up, &connection.down }) {
        if (pipe->source_ended && pipe->chunks.empty() && !pipe->shut) {
            ::shutdown(pipe->to, SHUT_WR);
            pipe->shut = true;
        }
    }
    return connection.up.shut && connection.down.shut;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: link_shaper LISTEN_PORT TARGET_PORT RTT_MS RATE_MBIT SAMPLES_FILE\n");
        return 2;
    }
    auto const listen_port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    auto const target_port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    auto const rtt = std::chrono::milliseconds(std::atoi(argv[3]));
    double const rate = std::atof(argv[4]) * 1e6 / 8;
    std::FILE* samples = std::fopen(argv[5], "a");
    if (samples == nullptr) {
        std::perror("link_shaper: samples file");
        return 1;
    }
    ::signal(SIGTERM, on_stop);
    ::signal(SIGINT, on_stop);
    ::signal(SIGPIPE, SIG_IGN);

    Link link;
    link.one_way = rtt / 2;
    link.handshake = rtt;
    auto const bdp = rate * std::chrono::duration<double>(rtt).count();
    // A TCP sender keeps about this much unacknowledged; more would only queue at the bottleneck.
    link.hold_limit = static_cast<std::size_t>(2 * bdp) + 1024 * 1024;
    for (auto* bucket : { &link.down, &link.up }) {
        bucket->bytes_per_second = rate;
        bucket->capacity = std::max(64.0 * 1024, rate * 0.004); // Covers a late wake-up of a few milliseconds.
        bucket->tokens = bucket->capacity;
    }

    int const listener = listen_on(listen_port);
    int const epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);

    auto next_sample = Clock::now();
    std::vector<epoll_event> events(256);
    auto wake_at = Clock::time_point::max();
    while (stopping == 0) {
        auto now = Clock::now();
        auto const until = std::min(wake_at, next_sample);
        int timeout = 0;
        if (until > now)
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
        int const ready = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), timeout);
        now = Clock::now();
        for (int index = 0; index < ready; ++index) {
            auto const& happened = events[static_cast<std::size_t>(index)];
            if (happened.data.ptr == nullptr) {
                for (;;) {
                    int const client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client < 0)
                        break;
                    int const server = connect_to(target_port);
                    if (server < 0) {
                        ::close(client);
                        continue;
                    }
                    set_nonblocking(client);
                    auto connection = std::make_unique<Connection>();
                    connection->client = client;
                    connection->server = server;
                    connection->opened = now;
                    for (auto* pipe : { &connection->up, &connection->down })
                        pipe->connection = connection.get();
                    connection->up.from = connection->down.to = client;
                    connection->up.to = connection->down.from = server;
                    // Each socket's events lead to the pipe it feeds.
                    for (auto* pipe : { &connection->up, &connection->down }) {
                        epoll_event watch {};
                        watch.events = EPOLLIN | EPOLLOUT | EPOLLET | EPOLLRDHUP;
                        watch.data.ptr = pipe;
                        ::epoll_ctl(epoll, EPOLL_CTL_ADD, pipe->from, &watch);
                    }
                    link.connections.push_back(std::move(connection));
                }
                continue;
            }
            auto& fed = *static_cast<Pipe*>(happened.data.ptr);
            auto& connection = *fed.connection;
            auto& drained = &fed == &connection.up ? connection.down : connection.up; // The pipe writing to it.
            if (happened.events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP))
                fed.readable = true;
            if (happened.events & (EPOLLOUT | EPOLLERR | EPOLLHUP))
                drained.blocked = false;
        }
        // Edge-triggered: a readable pipe is read until it would block or holds its limit.
        for (auto& connection : link.connections) {
            read_into(link, connection->up, now, link.handshake);
            read_into(link, connection->down, now, Nanoseconds::zero());
        }
        wake_at = std::min(release(link, link.up, &Connection::up, now),
                           release(link, link.down, &Connection::down, now));
        for (auto it = link.connections.begin(); it != link.connections.end();) {
            if ((*it)->dead || finish_pipes(**it)) {
                close_connection(epoll, **it);
                it = link.connections.erase(it);
            } else {
                ++it;
            }
        }
        if (now >= next_sample) {
            std::size_t held_down = 0;
            std::size_t held_up = 0;
            for (auto const& connection : link.connections) {
                held_down += connection->down.held;
                held_up += connection->up.held;
            }
            auto const wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
            std::fprintf(samples, "%.3f %zu %zu %llu %zu\n", wall.count(), held_down, held_up,
                         static_cast<unsigned long long>(link.delivered_down), link.connections.size());
            std::fflush(samples);
            next_sample = now + sample_interval;
        }
    }
    std::fclose(samples);
    return 0;
}
