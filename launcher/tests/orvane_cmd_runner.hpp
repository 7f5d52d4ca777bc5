// Runs the real orvane-cmd program as the end-to-end tests do, and reads its answer.
#pragma once

#include "bridge/command_error.hpp"
#include "temp_dir.hpp"
#include "test_session.hpp"

#include <orvane/core/json_codec.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/process_output.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvane::launcher::testing {

struct CmdOutput {
    int status = -1;
    std::string answer; // The first line of standard output.
    std::string rest;   // Everything after it: the event lines.
    std::string errors; // Standard error: the log, and why a start failed.
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// `environment` is added to the test's own (XDG_CONFIG_HOME keeps the token store's sealing key in the test's folder).
// The program, and the server or game it leaves running, end with the test (test_session.hpp).
inline core::ProcessSpec orvane_cmd_spec(std::vector<std::string> args, Environment environment)
{
    core::ProcessSpec spec;
    spec.program = ORVANE_CMD_PROGRAM;
    spec.args = std::move(args);
    spec.added_environment = std::move(environment);
    spec.added_environment.emplace_back("NO_COLOR", "1");
    return TestSession::get().watched(std::move(spec));
}

// A run that the kernel ends at an exact point, as a kill would end it: no file it writes may grow past
// `file_limit_blocks` 512-byte blocks (the write that passes it raises SIGXFSZ), and it leaves no core file.
inline core::ProcessSpec orvane_cmd_cut_off_spec(std::vector<std::string> args, Environment environment,
                                                 std::size_t file_limit_blocks)
{
    auto spec = orvane_cmd_spec(std::move(args), std::move(environment));
    spec.args.insert(spec.args.begin(), { "-c", "ulimit -c 0; ulimit -f " + std::to_string(file_limit_blocks)
                                                    + R"( && exec "$0" "$@")",
                                          spec.program.string() });
    spec.program = "/bin/sh";
    spec.stdout_mode = core::StdioMode::Null;
    spec.stderr_mode = core::StdioMode::Null;
    return spec;
}

// Runs the program to its end. The limit only stops a hang, within ctest's limit on the test, so the failure names
// the command: a command that starts Java has taken over 15 s on a loaded machine.
inline CmdOutput run_orvane_cmd(std::vector<std::string> args, Environment environment)
{
    auto output = core::run_collecting_output(orvane_cmd_spec(std::move(args), std::move(environment)),
                                              { .time_limit = std::chrono::seconds(90) });
    if (!output) {
        ADD_FAILURE() << output.error().message();
        return {};
    }
    CmdOutput result { output->status.code.value_or(-1), output->standard_output, {}, output->standard_error };
    if (auto const end = result.answer.find('\n'); end != std::string::npos) {
        result.rest = result.answer.substr(end + 1);
        result.answer.resize(end);
    }
    return result;
}

template <class T>
T parse(std::string const& text)
{
    auto record = json::from_json<T>(text);
    if (!record) {
        ADD_FAILURE() << record.error().message() << " in " << text;
        return T {};
    }
    return std::move(*record);
}

// One data folder, and one orvane-cmd process per command: every answer comes from what the previous process left.
class OrvaneCmdTest : public ::testing::Test {
protected:
    // What each process is given on top of the test's own environment.
    virtual Environment environment() const { return { { "XDG_CONFIG_HOME", (m_dir.path() / "config").string() } }; }

    CmdOutput command(std::string name, std::string arguments) const
    {
        return run_orvane_cmd({ "--data", m_data.string(), std::move(name), std::move(arguments) }, environment());
    }

    // The answer of a command that must succeed.
    std::string resolved_answer(std::string const& name, std::string arguments) const
    {
        auto const output = command(name, std::move(arguments));
        EXPECT_EQ(output.status, 0) << name << ": " << output.answer << output.rest << output.errors;
        return output.answer;
    }

    template <class T>
    T resolved(std::string const& name, std::string arguments) const
    {
        return parse<T>(resolved_answer(name, std::move(arguments)));
    }

    CommandError rejected(std::string name, std::string arguments)
    {
        auto const output = command(std::move(name), std::move(arguments));
        EXPECT_EQ(output.status, 1) << output.answer;
        return parse<CommandError>(output.answer);
    }

    // Runs the command in a process that the kernel ends as it writes past `file_limit_blocks` 512-byte blocks.
    void run_cut_off(std::string name, std::string arguments, std::size_t file_limit_blocks)
    {
        auto child = core::spawn_process(orvane_cmd_cut_off_spec(
            { "--data", m_data.string(), std::move(name), std::move(arguments) }, environment(), file_limit_blocks));
        ASSERT_TRUE(child) << child.error().message();
        auto const ended = child->wait();
        ASSERT_TRUE(ended) << ended.error().message();
        EXPECT_EQ(ended->signal, SIGXFSZ);
    }

    orvane::testing::TempDir m_dir;
    RemovedWithTheTest m_dir_removed_with_the_test { m_dir.path() };
    std::filesystem::path m_data = m_dir.path() / "data";
};

// The names in a folder, for what a cut-off run left behind.
inline std::set<std::string> listing(std::filesystem::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Bytes deflate cannot shrink, so an archive holding them is as large as they are: a cut-off run stops mid-file.
inline std::string incompressible(std::size_t size)
{
    std::mt19937 random(20261215);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFFU);
    return bytes;
}

} // namespace orvane::launcher::testing
