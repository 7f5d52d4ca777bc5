// One running copy per user and application: the first start holds a lock file and listens on a Unix socket; a
// later start connects, hands over its arguments and working folder, and ends.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct Handover {
    std::vector<std::string> arguments;
    std::string working_dir;
    friend bool operator==(Handover const&, Handover const&) = default;
};

// The wire form: the working folder, then each argument, each ended by a NUL byte.
[[nodiscard]] std::string encode_handover(Handover const& handover);
// InvalidInput for an empty message or one whose last field is not ended. Pure.
[[nodiscard]] Result<Handover> decode_handover(std::string_view message);

// `$XDG_RUNTIME_DIR/orvane` when that variable names an absolute folder, else `$XDG_CACHE_HOME/orvane/run`, else
// `$HOME/.cache/orvane/run` (never a shared, guessable name in /tmp, which another user could take first); the
// last folder is created 0700, its parents as usual. InvalidInput when the folder exists but belongs to another
// user or others may enter it; Other "neither XDG_RUNTIME_DIR nor HOME is set"; Io. Blocks on the file system.
[[nodiscard]] Result<std::filesystem::path> default_runtime_dir(core::EnvironmentLookup const& environment);

// Ok when the process at the other end of a connected Unix socket runs as `expected_uid`; Auth otherwise.
[[nodiscard]] Status check_peer_user(int socket_fd, std::uint32_t expected_uid);

class InstanceLock {
public:
    enum class Role : std::uint8_t { Primary, Secondary };

    // Takes the lock "<application_id>.lock" in `runtime_dir` (which must be private to the user) and, when it is
    // free, listens on "<application_id>.sock" as the Primary. When another process holds it, the result is a
    // Secondary. The folder is held open and both sides reach the socket through it, so a folder of any path length
    // works (that needs /proc). InvalidInput for an id with characters other than letters, digits, '.', '-' and
    // '_', or a folder that is not private; Io otherwise.
    [[nodiscard]] static Result<InstanceLock> acquire(std::filesystem::path const& runtime_dir,
                                                      std::string_view application_id);

    [[nodiscard]] Role role() const { return m_role; }

    // Secondary: sends the handover and waits up to `timeout` for the primary to take it. Io or Other on failure.
    [[nodiscard]] Status hand_over(Handover const& handover,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Primary: the listening socket (non-blocking), to watch for connections. -1 for a Secondary.
    [[nodiscard]] int listen_fd() const { return m_socket.get(); }

    // Primary: accepts one waiting connection, without waiting. Auth for a peer of another user, Io when nothing
    // was waiting.
    [[nodiscard]] Result<core::UniqueFd> accept_peer() const;

    // Reads the handover an accepted peer sends and tells it the start was taken. Io when the peer stops sending
    // for `timeout`; InvalidInput for a message that is not a handover. Blocks for at most `timeout`: call it off
    // the window's thread, so a peer that connects and sends nothing holds up neither the window nor other starts.
    [[nodiscard]] static Result<Handover> read_handover(int peer, std::chrono::milliseconds timeout);

private:
    InstanceLock(Role role, core::UniqueFd folder, core::UniqueFd lock, core::UniqueFd socket, std::string socket_name,
                 std::filesystem::path socket_path);

    Role m_role;
    core::UniqueFd m_folder; // The runtime folder: the socket is reached through it, however long its path.
    core::UniqueFd m_lock;
    core::UniqueFd m_socket;
    std::string m_socket_name;
    std::filesystem::path m_socket_path; // For errors.
};

} // namespace orvane::shell
