#include <orvane/core/process_lookup.hpp>
#include <orvane/core/process_output.hpp>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

using namespace orvane;
using namespace orvane::core;
using namespace std::chrono_literals;

namespace {

ProcessSpec shell(std::string script)
{
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = { "-c", std::move(script) };
    return spec;
}

} // namespace

TEST(RunCollectingOutput, KeepsBothStreamsAndTheExitCode)
{
    // 200 KiB on stderr before stdout: a reader of one stream at a time would leave the child blocked.
    auto const run = run_collecting_output(shell("head -c 204800 /dev/zero >&2; echo out; exit 3"));
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->status.code, 3);
    EXPECT_EQ(run->standard_output, "out\n");
    EXPECT_EQ(run->standard_error.size(), 204800U);
}

TEST(RunCollectingOutput, CapsWhatItKeepsButReadsToTheEnd)
{
    auto const run = run_collecting_output(shell("head -c 100000 /dev/zero; echo done >&2"),
        { .max_bytes_per_stream = 1000 });
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->standard_output.size(), 1000U);
    EXPECT_EQ(run->standard_error, "done\n");
}

// A helper that never ends must not hold its caller (and any lock the caller holds) for ever.
TEST(RunCollectingOutput, KillsAChildThatOutlivesItsLimit)
{
    for (auto const* script : { "exec sleep 30", "exec 1>&- 2>&-; exec sleep 30" }) {
        SCOPED_TRACE(script);
        auto const run = run_collecting_output(shell(script), { .time_limit = 200ms });
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().kind(), ErrorKind::Process);
        EXPECT_EQ(run.error().text(), "/bin/sh did not finish within 200 ms");
    }
}

TEST(RunCollectingOutput, ReportsAProgramThatCannotStart)
{
    ProcessSpec spec;
    spec.program = "/nonexistent/orvane-helper";
    auto const run = run_collecting_output(spec);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().kind(), ErrorKind::Process);
}

TEST(ProcessIsRunning, MatchesTheIdAndTheExecutableName)
{
    auto const own = current_executable_path();
    ASSERT_TRUE(own) << own.error().message();
    auto const pid = static_cast<std::uint32_t>(::getpid());
    EXPECT_TRUE(process_is_running(pid, own->filename().string()));
    EXPECT_FALSE(process_is_running(pid, "orvane-launcher-not-this"));
    EXPECT_FALSE(process_is_running(4'294'967'295U, own->filename().string()));
}
