#include <orvane/core/log.hpp>
#include <orvane/core/std_regex.hpp>
#include <orvane/core/unique_fd.hpp>

#include "file_text.hpp"
#include "temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include <fcntl.h>

using orvane::testing::file_text;
using namespace orvane::core;
using orvane::testing::TempDir;

namespace {

std::string without_escapes(std::string const& line)
{
    return std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "");
}

class MemorySink final : public LogSink {
public:
    explicit MemorySink(LogColour colour) : m_colour(colour) { }
    [[nodiscard]] LogColour colour() const override { return m_colour; }
    void write(std::string_view line) override
    {
        std::lock_guard const lock(m_mutex);
        m_text += line;
    }
    [[nodiscard]] std::string text()
    {
        std::lock_guard const lock(m_mutex);
        return m_text;
    }

private:
    LogColour m_colour;
    std::mutex m_mutex;
    std::string m_text;
};

LogFilter parsed(std::string_view text)
{
    auto filter = parse_log_filter(text);
    EXPECT_TRUE(filter) << text;
    return filter ? *filter : log_filter_or_default(nullptr);
}

} // namespace

TEST(LogFilter, LongestCoveringTargetDecides)
{
    struct Case {
        std::string_view filter;
        LogLevel level;
        std::string_view target;
        bool passes;
    };
    auto const deflt = default_log_filter_text;
    Case const cases[] = {
        { deflt, LogLevel::Debug, "orvane::system", true },
        { deflt, LogLevel::Debug, "orvane_launcher::state", true },
        { deflt, LogLevel::Trace, "orvane::db", false },
        { deflt, LogLevel::Debug, "hyper::client", false },
        { deflt, LogLevel::Info, "hyper::client", true },
        { "warn", LogLevel::Info, "orvane_launcher", false },
        { "warn", LogLevel::Warn, "orvane_launcher", true },
        { "WARN", LogLevel::Error, "anything", true },
        { "orvane=error,orvane::db=trace", LogLevel::Trace, "orvane::db::migrate", true },
        { "orvane::db=trace,orvane=error", LogLevel::Trace, "orvane::db::migrate", true },
        { "orvane=error,orvane::db=trace", LogLevel::Warn, "orvane::state", false },
        { "trace, orvane = warn", LogLevel::Info, "orvane::state", false },
        { "trace, orvane = warn", LogLevel::Trace, "other", true },
        { "orvane=info", LogLevel::Error, "other", false }, // No bare level: uncovered targets pass nothing.
        { "info,warn", LogLevel::Info, "x", false },        // The later directive for the same target wins.
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(fmt::format("{} / {} {}", c.filter, log_level_name(c.level), c.target));
        EXPECT_EQ(parsed(c.filter).enabled(c.level, c.target), c.passes);
    }
}

TEST(LogFilter, TextThatDoesNotParseFallsBackToTheDefault)
{
    for (char const* text : { "", " , ", "verbose", "orvane=", "=info", "orvane=loud", "orvane[span]=info", "a b=info",
             "info,orvane=debug=x" }) {
        SCOPED_TRACE(text);
        auto const filter = parse_log_filter(text);
        ASSERT_FALSE(filter);
        EXPECT_EQ(filter.error().kind(), ErrorKind::InvalidInput);

        auto const fallback = log_filter_or_default(text);
        EXPECT_TRUE(fallback.enabled(LogLevel::Debug, "orvane::system"));
        EXPECT_FALSE(fallback.enabled(LogLevel::Debug, "hyper"));
    }
    EXPECT_FALSE(log_filter_or_default("warn").enabled(LogLevel::Info, "orvane_launcher"));
    EXPECT_TRUE(log_filter_or_default(nullptr).enabled(LogLevel::Debug, "orvane_launcher"));
}

TEST(LogLine, PlainFormatIsExact)
{
    using namespace std::chrono;
    auto const time = sys_days { 2026y / January / 31 } + 17h + 4min + 5s + 123456us;
    std::filesystem::path const file = "/data/orvane.db";
    LogField const fields[] = { { "path", file }, { "count", 3 }, { "fresh", false } };
    EXPECT_EQ(format_log_line({ LogLevel::Info, "orvane::db", "opened the database", fields }, time, LogColour::Plain),
        "2026-01-31T17:04:05.123456Z  INFO orvane::db: opened the database path=/data/orvane.db count=3 "
        "fresh=false\n");
    EXPECT_EQ(format_log_line({ LogLevel::Error, "orvane", "x", {} }, time, LogColour::Plain),
        "2026-01-31T17:04:05.123456Z ERROR orvane: x\n");
    EXPECT_EQ(format_log_line({ LogLevel::Warn, "orvane", "x", {} }, time, LogColour::Plain),
        "2026-01-31T17:04:05.123456Z  WARN orvane: x\n");
}

TEST(LogLine, OutsideTextCannotForgeLinesOrReachTheTerminal)
{
    auto const time = std::chrono::system_clock::time_point {};
    LogField const fields[] = { { "name", "a\x1b[31mred\r\nb\xff" } };
    auto const line
        = format_log_line({ LogLevel::Info, "orvane", "two\nlines\tand\xC2\x9B", fields }, time, LogColour::Plain);
    EXPECT_EQ(line,
        "1970-01-01T00:00:00.000000Z  INFO orvane: two\\nlines\tand\\u{9b} name=a\\u{1b}[31mred\\r\\nb\xEF\xBF\xBD\n");
}

TEST(LogLine, ColourOnlyAddsEscapesAndFollowsNoColor)
{
    auto const time = std::chrono::system_clock::now();
    LogField const fields[] = { { "key", "value" } };
    LogEvent const event { LogLevel::Warn, "orvane::state", "cache is stale", fields };
    auto const plain = format_log_line(event, time, LogColour::Plain);
    auto const coloured = format_log_line(event, time, LogColour::Ansi);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_NE(coloured.find('\x1b'), std::string::npos);
    EXPECT_EQ(without_escapes(coloured), plain);

    EXPECT_EQ(console_colour(nullptr), LogColour::Ansi);
    EXPECT_EQ(console_colour(""), LogColour::Ansi);
    EXPECT_EQ(console_colour("1"), LogColour::Plain);
}

TEST(Logger, WritesPassingEventsToEverySinkInItsColour)
{
    auto plain = std::make_unique<MemorySink>(LogColour::Plain);
    auto ansi = std::make_unique<MemorySink>(LogColour::Ansi);
    auto& plain_sink = *plain;
    auto& ansi_sink = *ansi;
    std::vector<std::unique_ptr<LogSink>> sinks;
    sinks.push_back(std::move(plain));
    sinks.push_back(std::move(ansi));
    Logger const logger(parsed("warn"), std::move(sinks));

    logger.log(LogLevel::Info, "orvane_launcher", "starting Orvane Launcher");
    logger.log(LogLevel::Warn, "orvane_launcher", "window state lost", { { "reason", "unreadable" } });

    auto const written = plain_sink.text();
    EXPECT_EQ(written.find("starting"), std::string::npos);
    EXPECT_NE(written.find("  WARN orvane_launcher: window state lost reason=unreadable\n"), std::string::npos);
    EXPECT_EQ(without_escapes(ansi_sink.text()), written);
}

TEST(LauncherLogger, AppendsToTheFileWithoutColour)
{
    TempDir dir;
    auto const logs = dir.path() / "logs";
    std::filesystem::create_directories(logs);
    std::ofstream(logs / "launcher.log") << "line of an earlier run\n";
    auto const console_path = dir.path() / "console";
    UniqueFd console(::open(console_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(console.valid());

    auto opened = open_launcher_logger(logs, parsed("info"), LogColour::Ansi, console.get());
    ASSERT_FALSE(opened.file_failure) << opened.file_failure->message();
    opened.logger.log(LogLevel::Info, "orvane_launcher", "starting Orvane Launcher");

    auto const file = file_text(logs / "launcher.log");
    EXPECT_TRUE(file.starts_with("line of an earlier run\n"));
    EXPECT_TRUE(file.ends_with("  INFO orvane_launcher: starting Orvane Launcher\n"));
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
    auto const shown = file_text(console_path);
    EXPECT_NE(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(without_escapes(shown), file.substr(file.find('\n') + 1));
}

TEST(LauncherLogger, CreatesMissingFolders)
{
    TempDir dir;
    auto const logs = dir.path() / "data" / "logs";
    EXPECT_FALSE(open_launcher_logger(logs, parsed("info"), LogColour::Plain, STDERR_FILENO).file_failure);
    EXPECT_TRUE(std::filesystem::exists(logs / "launcher.log"));
}

// A folder at the log file's name, or a file where its folder belongs, turned every line off, the console's too,
// and the folder case did not say which path was at fault. The console keeps every line; a folder at the file's
// name is named, and a folder that cannot be made is told by the system's words alone.
TEST(LauncherLogger, TheConsoleKeepsEveryLineWhenTheFileCannotBeOpened)
{
    TempDir dir;
    auto const blocked_folder = dir.path() / "blocked";
    std::ofstream(blocked_folder) << "not a folder";
    auto const folder_at_file = dir.path() / "logs";
    std::filesystem::create_directories(folder_at_file / "launcher.log" / "inside");
    struct Case {
        std::filesystem::path logs;
        std::optional<CoreError> failure; // None: any text that names no path.
    };
    Case const cases[] = {
        { folder_at_file, CoreError::invalid_input((folder_at_file / "launcher.log").string() + " is a folder") },
        { blocked_folder, std::nullopt },
        { blocked_folder / "deeper", std::nullopt },
    };
    for (auto const& [logs, failure] : cases) {
        SCOPED_TRACE(logs.string());
        auto const console_path = dir.path() / "console";
        UniqueFd console(::open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(console.valid());
        auto const opened = open_launcher_logger(logs, parsed("info"), LogColour::Plain, console.get());
        ASSERT_TRUE(opened.file_failure);
        if (failure) {
            EXPECT_EQ(*opened.file_failure, *failure);
        } else {
            EXPECT_EQ(opened.file_failure->kind(), ErrorKind::Other);
            EXPECT_FALSE(opened.file_failure->message().empty());
            EXPECT_EQ(opened.file_failure->message().find(dir.path().string()), std::string::npos);
        }
        opened.logger.log(LogLevel::Info, "orvane_launcher", "starting Orvane Launcher");
        EXPECT_TRUE(file_text(console_path).ends_with("  INFO orvane_launcher: starting Orvane Launcher\n"))
            << file_text(console_path);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder_at_file / "launcher.log" / "inside"));
}

// The only test that installs the process-wide logger; it reads ORVANE_LOG as the launcher does.
TEST(InitLogging, InstallsOncePerProcessWithTheFilterFromTheEnvironment)
{
    if (installed_logger() != nullptr)
        GTEST_SKIP() << "a logger is installed already in this process (a repeated run)";
    TempDir first;
    TempDir second;
    ::setenv("ORVANE_LOG", "warn", 1);
    ::setenv("NO_COLOR", "1", 1);
    auto const first_status = init_logging(first.path());
    auto const second_status = init_logging(second.path());
    ::unsetenv("ORVANE_LOG");
    ::unsetenv("NO_COLOR");
    ASSERT_TRUE(first_status);
    ASSERT_TRUE(second_status); // Kept the first pipeline, silently.

    int evaluated = 0;
    auto const message = [&evaluated] {
        ++evaluated;
        return "starting Orvane Launcher";
    };
    ORVANE_LOG_INFO("orvane_launcher", message());
    ORVANE_LOG_WARN("orvane_launcher", "restoring the window failed", { { "attempt", 2 } });
    EXPECT_EQ(evaluated, 0); // A rejected event costs no argument evaluation.

    auto const written = file_text(first.path() / "launcher.log");
    EXPECT_EQ(written.find("starting"), std::string::npos);
    EXPECT_TRUE(written.ends_with("  WARN orvane_launcher: restoring the window failed attempt=2\n")) << written;
    EXPECT_EQ(file_text(second.path() / "launcher.log"), "");
}
