// Running a short-lived helper program to its end and keeping what it printed: the Java probes, the graphics
// adapter query. A helper that hangs is killed once its time limit passes, so no caller waits for ever.
#pragma once

#include <orvane/core/process.hpp>
#include <orvane/core/result.hpp>

#include <chrono>
#include <cstddef>
#include <string>

namespace orvane::core {

struct CollectedOutput {
    ExitStatus status;
    std::string standard_output; // Raw bytes; callers decode them.
    std::string standard_error;
};

struct CollectLimits {
    std::chrono::milliseconds time_limit { 15'000 };
    // Bytes kept per stream; the rest is read and dropped so the child never blocks on a full pipe. Far above
    // what a Java probe prints (a few KiB).
    std::size_t max_bytes_per_stream = 1024 * 1024;
};

// Starts `spec` with its standard output and error piped (the spec's own modes for those two are ignored),
// reads both until the child ends and returns its status and output. Errors of spawn_process; Process "{program}
// did not finish within {n} ms" when the limit passes first (the child's process group is killed and reaped).
// Blocks the calling thread; run it on the blocking pool.
[[nodiscard]] Result<CollectedOutput> run_collecting_output(ProcessSpec spec, CollectLimits limits = {});

} // namespace orvane::core
