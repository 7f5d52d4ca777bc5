// Structured log events (level, target, message, ordered fields) written as one text line each to the
// launcher's log file and standard error. Call sites use the ORVANE_LOG_* macros below:
//     ORVANE_LOG_INFO("orvane::db", "opened the database", {{"path", file}, {"version", 3}});
#pragma once

#include <orvane/core/log_filter.hpp>
#include <orvane/core/result.hpp>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core {

// A field's value as text. The macros build fields only for events that pass, so converting here is cheap.
class LogValue {
public:
    LogValue(std::string_view text) : m_text(text) { }
    LogValue(char const* text) : m_text(text) { }
    LogValue(std::string text) : m_text(std::move(text)) { }
    LogValue(std::filesystem::path const& path) : m_text(path.string()) { }
    template <std::integral Number>
    LogValue(Number number)
    {
        if constexpr (std::same_as<Number, bool>)
            m_text = number ? "true" : "false";
        else
            m_text = std::to_string(number);
    }

    [[nodiscard]] std::string const& text() const { return m_text; }

private:
    std::string m_text;
};

struct LogField {
    std::string_view name;
    LogValue value;
};

struct LogEvent {
    LogLevel level;
    std::string_view target;
    std::string_view message;
    std::span<LogField const> fields;
};

enum class LogColour : std::uint8_t { Plain, Ansi };

// `2026-01-31T17:04:05.123456Z  INFO orvane::db: message name=value` and a line feed. Control characters in
// the message and the values are escaped (`\n`, `\u{1b}`) and invalid UTF-8 replaced, so outside text can
// neither forge a line nor reach the terminal as an escape sequence. Pure.
[[nodiscard]] std::string format_log_line(
    LogEvent const& event, std::chrono::system_clock::time_point time, LogColour colour);

// Ansi unless `no_color_value` (the value of NO_COLOR, nullptr when unset) is non-empty.
[[nodiscard]] LogColour console_colour(char const* no_color_value);

// Where formatted lines go.
class LogSink {
public:
    virtual ~LogSink() = default;
    [[nodiscard]] virtual LogColour colour() const = 0;
    // Writes one whole line, called from any thread; a line that cannot be written is lost for this sink only.
    virtual void write(std::string_view line) = 0;
};

class Logger {
public:
    Logger(LogFilter filter, std::vector<std::unique_ptr<LogSink>> sinks);

    [[nodiscard]] bool enabled(LogLevel level, std::string_view target) const
    {
        return m_filter.enabled(level, target);
    }

    // Drops an event the filter rejects before formatting it; otherwise formats it once per colour in use
    // and writes it to every sink before returning. Any thread.
    void log(LogLevel level, std::string_view target, std::string_view message,
        std::initializer_list<LogField> fields = {}) const;

private:
    LogFilter m_filter;
    std::vector<std::unique_ptr<LogSink>> m_sinks;
};

// The launcher's pipeline, and why its file is not in it.
struct LauncherLogger {
    Logger logger;
    // Why `launcher.log` could not be opened: the logger then writes to the console alone.
    std::optional<CoreError> file_failure;
};

// The launcher's pipeline: `console_fd` (standard error in the launcher) in `console_colour`, and `launcher.log` in
// `logs_dir` (folders created, opened for appending as open_own_file opens it, created when missing, never
// coloured). The console never depends on the file: when the file cannot be opened, `file_failure` says why and
// the console still gets every line. That failure is Other with the operating system's description when the
// folders cannot be made (naming no path), else open_own_file's error, which names the file ("{path} is a
// folder"). Blocks on the file system.
[[nodiscard]] LauncherLogger open_launcher_logger(
    std::filesystem::path const& logs_dir, LogFilter filter, LogColour console_colour, int console_fd);

// open_launcher_logger with the filter from ORVANE_LOG, the colour from NO_COLOR and standard error, installed
// as the process-wide logger; the file's failure is returned after the console alone is installed. Once per
// process: a later call leaves the first pipeline in place, silently. Until a pipeline is installed, events go
// nowhere.
[[nodiscard]] Status init_logging(std::filesystem::path const& logs_dir);

// The process-wide logger, or nullptr before init_logging succeeded. It lives until the process ends.
[[nodiscard]] Logger const* installed_logger();

} // namespace orvane::core

// Arguments after the target (message, then optionally a braced list of fields) are evaluated only when the
// installed filter lets the event pass.
#define ORVANE_LOG_EVENT(level, target, ...)                                                                           \
    do {                                                                                                               \
        if (auto const* orvane_logger_ = ::orvane::core::installed_logger();                                           \
            orvane_logger_ != nullptr && orvane_logger_->enabled((level), (target)))                                   \
            orvane_logger_->log((level), (target), __VA_ARGS__);                                                       \
    } while (false)

#define ORVANE_LOG_TRACE(target, ...) ORVANE_LOG_EVENT(::orvane::core::LogLevel::Trace, target, __VA_ARGS__)
#define ORVANE_LOG_DEBUG(target, ...) ORVANE_LOG_EVENT(::orvane::core::LogLevel::Debug, target, __VA_ARGS__)
#define ORVANE_LOG_INFO(target, ...) ORVANE_LOG_EVENT(::orvane::core::LogLevel::Info, target, __VA_ARGS__)
#define ORVANE_LOG_WARN(target, ...) ORVANE_LOG_EVENT(::orvane::core::LogLevel::Warn, target, __VA_ARGS__)
#define ORVANE_LOG_ERROR(target, ...) ORVANE_LOG_EVENT(::orvane::core::LogLevel::Error, target, __VA_ARGS__)
