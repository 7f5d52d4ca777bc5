/*
 * Runs small shell scripts through run_collecting_output to check that both streams are read
 * together, that kept output is capped, and that a time limit ends a child that hangs. The
 * remaining tests look at processes themselves: whether an id and executable name match a running
 * one, and when a process started, read from a line in the kernel's stat format.
 */
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/process_output.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
    // The output is more than a Linux pipe holds by default (64 KiB), so head could not finish if
    // reading stopped at the cap with the pipe left open. "done" arrives only after head has
    // ended.
    auto const run = run_collecting_output(shell("head -c 100000 /dev/zero; echo done >&2"),
        { .max_bytes_per_stream = 1000 });
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->standard_output.size(), 1000U);
    EXPECT_EQ(run->standard_error, "done\n");
}

// A helper that never ends must not hold its caller (and any lock the caller holds) for ever.
TEST(RunCollectingOutput, KillsAChildThatOutlivesItsLimit)
{
    // The second script closes both outputs first, so the streams end at once while the child
    // lives on: the limit must also cover the wait for its exit, not only the reading.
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
    // The name is right here, so only the id can make this false: it is the largest 32-bit value,
    // -1 as a signed process id.
    EXPECT_FALSE(process_is_running(4'294'967'295U, own->filename().string()));
}

TEST(ProcessStart, ReadsTheStartTickAfterACommandNameWithBlanksAndParentheses)
{
    // Fields 3 to 21 as the kernel writes them, then the start time (field 22) and the rest of the line.
    std::string const middle = "S 1 4242 4242 0 -1 4194560 12030 0 3 0 41 17 0 0 20 0 9 0";
    struct Case {
        std::string text;
        std::optional<std::uint64_t> ticks;
    };
    // The second name holds ')' itself, so the fields can be counted only from the last one.
    // "16a0" must be refused whole, not read as 16, and a line that ends after field 21 has no
    // start time to give.
    for (auto const& [text, ticks] : std::vector<Case> {
             { "4243 (orvane-launcher) " + middle + " 1660 912883712 14000 18446744073709551615\n", 1660 },
             { "4243 (Web Content) (x) ) " + middle + " 77 1 2 3", 77 },
             { "4243 (orvane-launcher) " + middle, std::nullopt },
             { "4243 (orvane-launcher) " + middle + " 16a0 9", std::nullopt },
             { "4243 orvane-launcher S 1", std::nullopt },
         })
        EXPECT_EQ(stat_start_ticks(text), ticks) << text;
}

TEST(ProcessStart, TheOwnProcessWasStartedBeforeNow)
{
    auto const age = own_process_age();
    ASSERT_TRUE(age.has_value());
    // Zero is allowed, as the process may be younger than one unit of the count.
    EXPECT_GE(age->count(), 0);
}
