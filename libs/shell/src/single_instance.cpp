#include <orvane/shell/single_instance.hpp>

#include <orvane/core/file_io.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane::shell {

using core::CoreError;
using core::UniqueFd;
namespace fs = std::filesystem;

namespace {

// Far above any real command line; a peer sending more is cut off.
constexpr std::size_t max_handover_bytes = 1024 * 1024;
constexpr char handover_taken = 1;

std::error_code last_error()
{
    return { errno, std::generic_category() };
}

bool is_valid_application_id(std::string_view id)
{
    return !id.empty() && id.size() <= 64 && id.front() != '.'
        && std::all_of(id.begin(), id.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
           });
}

// A socket address holds 107 bytes, which a long home's path passes: the socket is named through the descriptor
// of its folder instead, whatever the folder's path. That also keeps it in the very folder that was checked to be
// private, even if a folder on the path is swapped meanwhile.
sockaddr_un socket_address(int folder, std::string_view name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The name is an application id (at most 64 checked characters) and ".sock", so this fits with room to spare;
    // the last byte stays the ending NUL whatever happens.
    auto const text = fmt::format("/proc/self/fd/{}/{}", folder, name);
    std::memcpy(address.sun_path, text.data(), std::min(text.size(), sizeof(address.sun_path) - 1));
    return address;
}

// Waits for `events` on `fd` until `deadline`. False on timeout or error.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry { fd, events, 0 };
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The folder, created 0700 when missing, open as a descriptor, or InvalidInput when it is not a private folder of
// ours. The checks are made on the descriptor, so they hold for the folder that every later step goes through.
Result<UniqueFd> open_private_dir(fs::path const& dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(CoreError::io(dir, last_error()));
    auto const not_private = [&] {
        return fail(CoreError::invalid_input("the folder " + dir.string()
                                             + " is not a private folder of the current user"));
    };
    UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return errno == ENOTDIR || errno == ELOOP ? not_private() : fail(CoreError::io(dir, last_error()));
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        return fail(CoreError::io(dir, last_error()));
    // In a shared /tmp another user could have made the folder first and would then see our socket.
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return not_private();
    return folder;
}

} // namespace

std::string encode_handover(Handover const& handover)
{
    std::string message = handover.working_dir;
    message += '\0';
    for (auto const& argument : handover.arguments) {
        message += argument;
        message += '\0';
    }
    return message;
}

Result<Handover> decode_handover(std::string_view message)
{
    if (message.empty() || message.back() != '\0')
        return fail(CoreError::invalid_input("incomplete single-instance message"));
    Handover handover;
    auto end = message.find('\0');
    handover.working_dir = std::string(message.substr(0, end));
    for (auto start = end + 1; start < message.size(); start = end + 1) {
        end = message.find('\0', start);
        handover.arguments.emplace_back(message.substr(start, end - start));
    }
    return handover;
}

Result<fs::path> default_runtime_dir(core::EnvironmentLookup const& environment)
{
    auto const absolute = [&](char const* name) -> std::optional<fs::path> {
        auto value = environment(name);
        if (!value || value->empty() || !fs::path(*value).is_absolute())
            return std::nullopt;
        return fs::path(*value);
    };
    if (auto const runtime = absolute("XDG_RUNTIME_DIR")) {
        auto const dir = *runtime / "orvane";
        ORVANE_TRY(open_private_dir(dir));
        return dir;
    }
    fs::path cache;
    if (auto const xdg_cache = absolute("XDG_CACHE_HOME"))
        cache = *xdg_cache;
    else if (auto const home = absolute("HOME"))
        cache = *home / ".cache";
    else
        return fail(CoreError::other("neither XDG_RUNTIME_DIR nor HOME is set"));
    auto const dir = cache / "orvane" / "run";
    ORVANE_TRY(core::create_folders(dir.parent_path()));
    ORVANE_TRY(open_private_dir(dir));
    return dir;
}

Status check_peer_user(int socket_fd, std::uint32_t expected_uid)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return fail(CoreError::auth("could not identify the single-instance peer: "
                                    + last_error().message()));
    if (credentials.uid != expected_uid)
        return fail(CoreError::auth("refused a single-instance connection from user "
                                    + std::to_string(credentials.uid)));
    return {};
}

InstanceLock::InstanceLock(Role role, UniqueFd folder, UniqueFd lock, UniqueFd socket, std::string socket_name,
                           fs::path socket_path)
    : m_role(role),
      m_folder(std::move(folder)),
      m_lock(std::move(lock)),
      m_socket(std::move(socket)),
      m_socket_name(std::move(socket_name)),
      m_socket_path(std::move(socket_path))
{
}

Result<InstanceLock> InstanceLock::acquire(fs::path const& runtime_dir, std::string_view application_id)
{
    if (!is_valid_application_id(application_id))
        return fail(CoreError::invalid_input("invalid application id \"" + std::string(application_id) + "\""));
    auto folder = ORVANE_TRY(open_private_dir(runtime_dir));
    auto const lock_name = std::string(application_id) + ".lock";
    auto socket_name = std::string(application_id) + ".sock";
    auto socket_path = runtime_dir / socket_name;

    UniqueFd lock(::openat(folder.get(), lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid())
        return fail(CoreError::io(runtime_dir / lock_name, last_error()));
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return InstanceLock(Role::Secondary, std::move(folder), UniqueFd(), UniqueFd(), std::move(socket_name),
                                std::move(socket_path));
        return fail(CoreError::io(runtime_dir / lock_name, last_error()));
    }

    // We hold the lock, so a socket file left here belongs to a copy that has ended.
    ::unlinkat(folder.get(), socket_name.c_str(), 0);
    auto const address = socket_address(folder.get(), socket_name);
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        return fail(CoreError::io(socket_path, last_error()));
    if (::bind(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0
        || ::listen(socket.get(), 8) != 0)
        return fail(CoreError::io(socket_path, last_error()));
    return InstanceLock(Role::Primary, std::move(folder), std::move(lock), std::move(socket), std::move(socket_name),
                        std::move(socket_path));
}

Status InstanceLock::hand_over(Handover const& handover, std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto const address = socket_address(m_folder.get(), m_socket_name);
    UniqueFd socket;
    // The first copy takes the lock a moment before it listens: retry a refused connection until the deadline.
    while (true) {
        socket.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!socket.valid())
            return fail(CoreError::io(m_socket_path, last_error()));
        if (::connect(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof(address)) == 0)
            break;
        auto error = last_error();
        if ((errno != ECONNREFUSED && errno != ENOENT) || std::chrono::steady_clock::now() >= deadline)
            return fail(CoreError::io(m_socket_path, error));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ORVANE_TRY(check_peer_user(socket.get(), ::getuid()));

    auto message = encode_handover(handover);
    std::string_view left = message;
    while (!left.empty()) {
        auto written = ::send(socket.get(), left.data(), left.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(CoreError::io(m_socket_path, last_error()));
        }
        left.remove_prefix(static_cast<std::size_t>(written));
    }
    ::shutdown(socket.get(), SHUT_WR);

    char taken = 0;
    if (!wait_for(socket.get(), POLLIN, deadline) || ::recv(socket.get(), &taken, 1, 0) != 1
        || taken != handover_taken)
        return fail(CoreError::other("the running copy did not take over the start"));
    return {};
}

Result<UniqueFd> InstanceLock::accept_peer() const
{
    UniqueFd peer(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer.valid())
        return fail(CoreError::io(m_socket_path, last_error()));
    ORVANE_TRY(check_peer_user(peer.get(), ::getuid()));
    return peer;
}

Result<Handover> InstanceLock::read_handover(int peer, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string message;
    char buffer[4096];
    while (true) {
        if (!wait_for(peer, POLLIN, deadline))
            return fail(CoreError::io("single-instance peer", std::make_error_code(std::errc::timed_out)));
        auto got = ::recv(peer, buffer, sizeof(buffer), 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return fail(CoreError::io("single-instance peer", last_error()));
        }
        if (got == 0)
            break;
        message.append(buffer, static_cast<std::size_t>(got));
        if (message.size() > max_handover_bytes)
            return fail(CoreError::invalid_input("single-instance message too long"));
    }
    auto handover = ORVANE_TRY(decode_handover(message));
    (void)::send(peer, &handover_taken, 1, MSG_NOSIGNAL);
    return handover;
}

} // namespace orvane::shell
