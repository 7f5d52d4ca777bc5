// The two detections behind the state's hardware and Java fields, as an interface so the launcher's start and
// refresh can be exercised without probing the machine.
#pragma once

#include <orvane/core/hardware.hpp>
#include <orvane/core/java_detect.hpp>

#include <filesystem>
#include <vector>

namespace orvane::launcher {

// Both calls block (files, child processes) and run on the blocking pool; an exception becomes the job's task
// failure. Called from several threads at once.
class SystemDetector {
public:
    virtual ~SystemDetector() = default;
    [[nodiscard]] virtual core::HardwareInfo detect_hardware() = 0;
    // `launcher_dirs`: where the launcher unpacks its own runtimes, searched first.
    [[nodiscard]] virtual std::vector<core::JavaRuntime> detect_java(std::vector<std::filesystem::path> launcher_dirs) = 0;
};

// This machine: /proc, /sys, lspci, JAVA_HOME, /usr/lib/jvm and PATH.
class MachineDetector final : public SystemDetector {
public:
    [[nodiscard]] core::HardwareInfo detect_hardware() override { return core::detect_hardware(); }
    [[nodiscard]] std::vector<core::JavaRuntime> detect_java(std::vector<std::filesystem::path> launcher_dirs) override
    {
        core::JavaSearch search;
        search.launcher_dirs = std::move(launcher_dirs);
        return core::detect_java_runtimes(search);
    }
};

} // namespace orvane::launcher
