// Carries a running game's standard output and error to the player: every line, secrets masked, goes into the
// instance's output log and to a callback (the launcher sends it on as a `game:log` event).
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace orvane::minecraft {

// `logs/launcher-output.log` of one launch, shared by the pumps of both streams: each line is written whole under
// one lock, so lines of the two streams never split each other.
class GameOutputLog {
public:
    // Creates or empties the file (its folder must exist) as core::open_own_file does: a link at its name is
    // replaced by a file of the launcher's own, never written through. Errors of open_own_file.
    [[nodiscard]] static Result<std::shared_ptr<GameOutputLog>> create(std::filesystem::path const& file);

    // Writes `line` and a line feed. A failed write is dropped: the game goes on and its events still flow.
    // Any thread.
    void append_line(std::string_view line);

    // Only create() can make the key, so every log is an opened one held by a shared_ptr.
    class Key {
        friend class GameOutputLog;
        Key() = default;
    };
    GameOutputLog(Key, core::UniqueFd file) : m_file(std::move(file)) { }

private:

    std::mutex m_lock;
    core::UniqueFd m_file;
};

// Reads `fd` (one output stream of the game) line by line until it ends, masks each line with mask_access_token
// (the session's own token, wherever and however the game prints it) and a core::StreamRedactor of its own (a key
// at the end of one line masks the value on the next), appends it to `log` and hands it to `on_line`. Never stops on bad input (invalid UTF-8 is replaced, an overlong
// line cut), because a stream nobody reads stalls the game on a full pipe; a failing stream ends it quietly. The
// caller keeps `fd` open. Blocks until the stream ends: run it on the blocking pool, one per stream.
void pump_game_output(int fd, GameOutputLog& log, std::string_view access_token,
                      std::function<void(std::string_view line)> const& on_line);

} // namespace orvane::minecraft
