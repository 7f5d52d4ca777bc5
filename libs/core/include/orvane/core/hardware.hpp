// What the launcher reports about the machine it runs on: operating system, processor, memory and graphics
// adapter. Read from the kernel's own files (/proc, /sys, /etc/os-release), so the sources can be swapped for
// fixture folders in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::core {

// `gpu` holds the graphics adapters' names joined with " / ", absent when they cannot be read.
struct HardwareInfo {
    std::string os;
    std::string os_version;
    std::string arch;
    std::string cpu_brand;
    std::uint64_t physical_cores = 0;
    std::uint64_t logical_cores = 0;
    std::uint64_t total_memory_mb = 0;
    std::uint64_t available_memory_mb = 0;
    std::optional<std::string> gpu;
    friend bool operator==(HardwareInfo const&, HardwareInfo const&) = default;
};

struct HardwareSources {
    std::filesystem::path proc_dir = "/proc";
    std::filesystem::path sys_dir = "/sys";
    std::filesystem::path os_release = "/etc/os-release";
    // Names the graphics adapters when it can be started; else the DRM devices under `sys_dir` are read.
    std::filesystem::path lspci_program = "lspci";
    std::chrono::milliseconds helper_time_limit { 15'000 };
};

// Never fails: every piece that cannot be read takes its fallback ("Unknown CPU", 0, "unknown", no gpu).
// Blocks on the file system and on `lspci`; run it on the blocking pool. Any thread.
[[nodiscard]] HardwareInfo detect_hardware(HardwareSources const& sources = {});

// The kernel's release ("6.1.0-18-amd64"), empty when it cannot be read. Any thread.
[[nodiscard]] std::string kernel_release();

} // namespace orvane::core
