// A real JVM running the fake server: its output read to the end whatever it prints, its console, the save
// confirmations a world backup waits for, and the kill of a server that ignores "stop".
#include "masked_log_lines.hpp"
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/servers/server_launch.hpp>
#include <orvane/servers/server_process.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace orvane;
using namespace orvane::servers;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Far beyond a JVM's start on a loaded machine; only a broken server waits this long.
constexpr auto line_deadline = 60s;

class RunningFakeServer {
public:
    explicit RunningFakeServer(std::vector<std::string> jvm_args)
    {
        fs::copy_file(ORVANE_FAKE_SERVER_JAR, m_dir.path() / "server.jar");
        auto child = core::spawn_process({
            .program = ORVANE_TEST_JAVA,
            .args = server_java_arguments(1024, jvm_args),
            .working_directory = m_dir.path(),
            .stdin_mode = core::StdioMode::Pipe,
            .stdout_mode = core::StdioMode::Pipe,
            .stderr_mode = core::StdioMode::Pipe,
        });
        if (!child) {
            ADD_FAILURE() << child.error().message();
            std::abort();
        }
        auto out = child->take_stdout();
        auto err = child->take_stderr();
        process = std::make_shared<ServerProcess>("test-server", std::move(*child), "world");
        for (auto* fd : { &out, &err })
            m_pumps.emplace_back([this, fd = std::move(*fd), stream = fd == &out ? "out" : "err"] {
                pump_server_output(*process, fd.get(), log_file(),
                                   [&](std::string_view line) { add_line(std::string(stream) + ": " + std::string(line)); },
                                   [&] { add_line("READY"); });
            });
    }

    ~RunningFakeServer()
    {
        (void)process->kill_and_wait();
        for (auto& pump : m_pumps)
            pump.join();
    }

    fs::path log_file() const { return m_dir.path() / "logs" / "latest.log"; }

    // Waits until a line equal to `text` has been read; false after the deadline.
    bool wait_for(std::string const& text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, line_deadline,
                                  [&] { return std::find(m_lines.begin(), m_lines.end(), text) != m_lines.end(); });
    }

    std::vector<std::string> lines()
    {
        std::lock_guard const lock(m_mutex);
        return m_lines;
    }

    std::shared_ptr<ServerProcess> process;

private:
    void add_line(std::string line)
    {
        {
            std::lock_guard const lock(m_mutex);
            m_lines.push_back(std::move(line));
        }
        m_changed.notify_all();
    }

    orvane::testing::TempDir m_dir;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::vector<std::thread> m_pumps;
};

std::string const ready_line = "[12:00:00] [Server thread/INFO]: Done (0.123s)! For help, type \"help\"";

} // namespace

TEST(ServerProcess, ReadsBothStreamsThroughBadBytesAndMasksSecretsInEventsAndTheLog)
{
    // A flood ahead of the ready line must not keep the readers from reaching it.
    RunningFakeServer server({ "-Dfakeserver.invalidUtf8=true", "-Dfakeserver.token=true", "-Dfakeserver.flood=20000",
                               "-Dfakeserver.readyStream=err" });
    ASSERT_TRUE(server.wait_for("out: flood 19999"));
    ASSERT_TRUE(server.wait_for("err: " + ready_line));
    ASSERT_TRUE(server.wait_for("READY"));
    EXPECT_TRUE(server.process->ready());
    ASSERT_TRUE(server.wait_for("out: after the bad line"));
    auto const lines = server.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "out: bad \ufffd\ufffd"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "out: Authorization: ***redacted***"), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "READY"), 1);

    ASSERT_TRUE(server.process->write_console_line("stop"));
    auto const exit = watch_server_exit(*server.process, { .poll_interval = 50ms });
    ASSERT_TRUE(exit) << exit.error().message();
    EXPECT_EQ(exit->code, 0);
    auto const log = core::read_file_bytes(server.log_file()).value_or("");
    EXPECT_NE(log.find("Authorization: ***redacted***\n"), std::string::npos);
    EXPECT_EQ(log.find("fake-secret-token"), std::string::npos);
}

// A plugin printing a key and its value on two lines once showed the value in the console and the server's log.
TEST(ServerProcess, MasksAValueOnTheLineAfterItsKeyInEventsAndTheLog)
{
    orvane::testing::TempDir printed;
    auto const file = printed.path() / "printed.txt";
    ASSERT_TRUE(core::write_file_bytes(file, "  \"access_token\":\n      \"eyJ.split.sig\",\naccessToken=\n"
                                             "eyJ.split.sig\nAuthorization: Bearer\neyJ.split.sig\n"));
    RunningFakeServer server({ "-Dfakeserver.print=" + file.string() });
    ASSERT_TRUE(server.wait_for("READY"));
    auto const lines = server.lines();
    for (auto const* line : { R"(out:       "***redacted***",)", "out: accessToken=", "out: Authorization: Bearer" })
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "out: ***redacted***"), 2);
    for (auto const& line : lines)
        EXPECT_EQ(line.find("eyJ"), std::string::npos) << line;
    EXPECT_EQ(core::read_file_bytes(server.log_file()).value_or("eyJ").find("eyJ"), std::string::npos);
}

// Each of these lines was masked wrongly in the console's events and the server's log.
TEST(ServerProcess, MasksEveryLineTheMaskingOnceReadWronglyInEventsAndTheLog)
{
    orvane::testing::TempDir printed;
    auto const file = printed.path() / "printed.txt";
    ASSERT_TRUE(core::write_file_bytes(file, orvane::testing::printed_log_text()));
    RunningFakeServer server({ "-Dfakeserver.print=" + file.string() });
    ASSERT_TRUE(server.wait_for("READY"));
    auto const lines = server.lines();
    auto const log = core::read_file_bytes(server.log_file()).value_or("");
    for (auto const& line : orvane::testing::printed_log_lines) {
        auto const shown = "out: " + std::string(line.masked);
        EXPECT_NE(std::find(lines.begin(), lines.end(), shown), lines.end()) << shown;
        EXPECT_NE(log.find(std::string(line.masked) + "\n"), std::string::npos) << line.masked;
    }
    EXPECT_NE(log.find(orvane::testing::masked_log_text()), std::string::npos);
}

TEST(ServerProcess, ConfirmationsOfTheSaveCommands)
{
    RunningFakeServer server({ "-Dfakeserver.savingOff=true" });
    ASSERT_TRUE(server.wait_for("READY"));
    auto& process = *server.process;
    EXPECT_EQ(confirm_console_command(process, "save-off", { SaveEvent::AutosaveDisabled, SaveEvent::SavingAlreadyOff })
                  .value_or(SaveEvent::Saved),
              SaveEvent::SavingAlreadyOff);
    EXPECT_EQ(confirm_console_command(process, "save-all flush", { SaveEvent::Saved }).value_or(SaveEvent::SaveFailed),
              SaveEvent::Saved);
    EXPECT_EQ(confirm_console_command(process, "save-on", { SaveEvent::AutosaveEnabled, SaveEvent::SavingAlreadyOn })
                  .value_or(SaveEvent::Saved),
              SaveEvent::AutosaveEnabled);
}

TEST(ServerProcess, ConfirmationFailures)
{
    {
        RunningFakeServer server({ "-Dfakeserver.failSave=true" });
        ASSERT_TRUE(server.wait_for("READY"));
        auto const failed = confirm_console_command(*server.process, "save-all flush", { SaveEvent::Saved });
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().text(), "the server could not save the world; check its log and available disk space");
    }
    {
        // A server that never answers: the limit is a parameter, and nothing but silence can end this wait.
        RunningFakeServer server({ "-Dfakeserver.silentSave=true" });
        ASSERT_TRUE(server.wait_for("READY"));
        auto const silent = confirm_console_command(*server.process, "save-off", { SaveEvent::AutosaveDisabled }, 300ms);
        ASSERT_FALSE(silent);
        EXPECT_EQ(silent.error().text(), "the server did not confirm save-off; stop it and retry the backup");
    }
    {
        RunningFakeServer server({});
        ASSERT_TRUE(server.wait_for("READY"));
        auto subscription = server.process->subscribe_save_events();
        for (int i = 0; i < 17; ++i)
            server.process->publish_save_event(SaveEvent::Saved);
        EXPECT_EQ(subscription.receive(std::chrono::steady_clock::now()).error(),
                  SaveEventSubscription::Failure::Lagged);
        server.process->close_save_events();
        auto const closed = confirm_console_command(*server.process, "save-on", { SaveEvent::AutosaveEnabled });
        ASSERT_FALSE(closed);
        EXPECT_EQ(closed.error().text(), "could not confirm save-on: the server's output has ended");
    }
}

// The one real-time test of the stop deadline: the grace period is short, and the server ignores "stop" for ever.
TEST(ServerProcess, AServerThatIgnoresStopIsKilledAfterTheGracePeriod)
{
    RunningFakeServer server({ "-Dfakeserver.ignoreStop=true" });
    ASSERT_TRUE(server.wait_for("READY"));
    ASSERT_TRUE(server.process->write_console_line("stop"));
    ASSERT_TRUE(server.wait_for("out: console: stop"));
    EXPECT_TRUE(server.process->request_stop(std::chrono::steady_clock::now()));
    EXPECT_FALSE(server.process->request_stop(std::chrono::steady_clock::now()));
    auto const exit = watch_server_exit(*server.process, { .poll_interval = 50ms, .stop_grace = 200ms });
    ASSERT_TRUE(exit) << exit.error().message();
    EXPECT_EQ(exit->signal, 9);
}

TEST(ServerProcess, AClosedConsoleRefusesLinesAndAStopEndsTheServerAtOnce)
{
    RunningFakeServer server({ "-Dfakeserver.closeConsole=true" });
    ASSERT_TRUE(server.wait_for("out: console closed"));
    EXPECT_EQ(server.process->write_console_line("list").error(),
              core::CoreError::invalid_input("the server's console is closed"));
    EXPECT_EQ(confirm_console_command(*server.process, "save-off", { SaveEvent::AutosaveDisabled }).error(),
              core::CoreError::invalid_input("the server's console is closed"));
    // No stop request is recorded here, so only the kill of the stop itself can end this server.
    ASSERT_TRUE(server.process->ask_to_stop());
    auto const exit = watch_server_exit(*server.process, { .poll_interval = 50ms });
    ASSERT_TRUE(exit) << exit.error().message();
    EXPECT_EQ(exit->signal, 9);
}

// A hung server leaves its console unread: once the pipe is full, a console line and the exit's "stop" give up at
// the write limit, so neither the command holding the server's lock nor the launcher's exit waits for ever.
TEST(ServerProcess, AConsoleThatIsNotReadRefusesLinesAtTheLimit)
{
    auto child = core::spawn_process({ .program = "sleep",
                                       .args = { "600" },
                                       .stdin_mode = core::StdioMode::Pipe,
                                       .stdout_mode = core::StdioMode::Null });
    ASSERT_TRUE(child) << child.error().message();
    ServerProcess process("hung-server", std::move(*child), "world", 50ms);
    // Long lines fill the pipe, then empty ones (a line feed each) its last bytes, so not even "stop" fits.
    std::vector<Status> refused;
    for (std::string const& line : { std::string(255, 'x'), std::string() }) {
        Status written;
        for (int sent = 0; written && sent < 100'000; ++sent)
            written = process.write_console_line(line);
        refused.push_back(written);
    }
    auto const stop = process.ask_to_stop();
    EXPECT_TRUE(process.kill_and_wait());
    for (auto const& written : refused) {
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(),
                  "process error: could not send the command: the child did not read its input within 50 ms");
    }
    ASSERT_FALSE(stop);
    EXPECT_EQ(stop.error().message(),
              "process error: could not send stop: the child did not read its input within 50 ms");
}
