/*
 * Runs hardware detection against a made-up machine: proc, sys and os-release files in a temporary
 * folder, plus a shell script in place of lspci. The fixture writes the files before each of its
 * tests; sources() then adds the script and returns the paths that detect_hardware reads from. The
 * last test skips the fixture and points at an empty folder to pin the fallback values.
 */
#include <orvane/core/hardware.hpp>

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane::core;
using orvane::testing::TempDir;
namespace fs = std::filesystem;

namespace {

void write_file(fs::path const& file, std::string const& content, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write)
{
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so a script is complete and no
    // longer open for writing when it is run.
    std::ofstream(file, std::ios::binary) << content;
    fs::permissions(file, perms);
}

constexpr auto executable = fs::perms::owner_all;

// A machine of two physical cores with two threads each, 16 GiB and one Intel adapter.
class HardwareFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four processor entries make four logical cores; the first model name counts, with its
        // outer spaces trimmed, and "Other" is ignored.
        write_file(m_dir.path() / "proc/cpuinfo",
            "processor\t: 0\nmodel name\t:   Test CPU @ 3.00GHz  \n\nprocessor\t: 1\nmodel name\t: Other\n\n"
            "processor\t: 2\n\nprocessor\t: 3\n");
        // Sizes are in kB: 16777216 / 1024 gives the 16384 MB expected below, and 8388608 / 1024
        // gives 8192.
        write_file(m_dir.path() / "proc/meminfo", "MemTotal:       16777216 kB\nMemFree: 1 kB\nMemAvailable:    8388608 kB\n");
        // Physical cores are the distinct package and core pairs: (0,0) and (0,1), each seen
        // twice, make 2.
        for (auto const& [cpu, core] : { std::pair { "cpu0", "0" }, { "cpu1", "0" }, { "cpu2", "1" }, { "cpu3", "1" } }) {
            write_file(m_dir.path() / "sys/devices/system/cpu" / cpu / "topology/physical_package_id", "0\n");
            write_file(m_dir.path() / "sys/devices/system/cpu" / cpu / "topology/core_id", std::string(core) + "\n");
        }
        // The name starts with "cpu" but is no processor, so it must not change the core count.
        write_file(m_dir.path() / "sys/devices/system/cpu/cpufreq/ignored", "");
        write_file(m_dir.path() / "sys/class/drm/card0/device/uevent", "DRIVER=i915\nPCI_ID=8086:3E92\n");
        // A connector of card0 repeats its adapter, which must still be named once.
        write_file(m_dir.path() / "sys/class/drm/card0-HDMI-A-1/device/uevent", "DRIVER=i915\nPCI_ID=8086:3E92\n");
        write_file(m_dir.path() / "os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    }

    HardwareSources sources(std::string const& lspci_script) const
    {
        auto const lspci = m_dir.path() / "lspci";
        // Each call overwrites the same script, so run the detection before asking for the next
        // sources.
        write_file(lspci, "#!/bin/sh\n" + lspci_script, executable);
        return { m_dir.path() / "proc", m_dir.path() / "sys", m_dir.path() / "os-release", lspci };
    }

    TempDir m_dir;
};

} // namespace

TEST_F(HardwareFixture, ReadsTheMachineFromItsFiles)
{
    auto const info = detect_hardware(sources(
        "echo '00:02.0 \"VGA compatible controller\" \"Intel Corporation\" \"UHD Graphics 630\" -r02 \"Dell\" \"Device\"'\n"
        "echo '00:14.0 \"USB controller\" \"Intel Corporation\" \"xHCI\"'\n"
        "echo '01:00.0 \"3D controller\" \"NVIDIA Corporation\" \"TU117M\"'\n"));
    EXPECT_EQ(info.os, "Debian GNU/Linux");
    EXPECT_EQ(info.os_version, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_FALSE(info.arch.empty());
    EXPECT_EQ(info.cpu_brand, "Test CPU @ 3.00GHz");
    EXPECT_EQ(info.logical_cores, 4U);
    EXPECT_EQ(info.physical_cores, 2U);
    EXPECT_EQ(info.total_memory_mb, 16384U);
    EXPECT_EQ(info.available_memory_mb, 8192U);
    EXPECT_EQ(info.gpu, "Intel Corporation UHD Graphics 630 / NVIDIA Corporation TU117M");
}

TEST_F(HardwareFixture, GraphicsNamesFollowWhatLspciDoes)
{
    struct Case {
        char const* script;
        std::optional<std::string> gpu;
    };
    // In these cases lspci runs but names no adapter; the result stays empty even though card0 is
    // there.
    for (auto const& [script, gpu] : {
             Case { "exit 1\n", std::nullopt },
             Case { "echo '00:14.0 \"USB controller\" \"Intel\" \"xHCI\"'\n", std::nullopt },
             Case { "echo\n", std::nullopt },
         }) {
        SCOPED_TRACE(script);
        EXPECT_EQ(detect_hardware(sources(script)).gpu, gpu);
    }
    // Only a program that cannot be started leads to the driver and PCI id from card0.
    auto without_lspci = sources("");
    without_lspci.lspci_program = m_dir.path() / "no-lspci-here";
    EXPECT_EQ(detect_hardware(without_lspci).gpu, "i915 (8086:3E92)");
}

TEST(Hardware, FallsBackWhenNothingCanBeRead)
{
    TempDir empty;
    auto const info = detect_hardware({ empty.path() / "proc", empty.path() / "sys", empty.path() / "os-release",
        empty.path() / "lspci" });
    EXPECT_EQ(info.os, "linux");
    EXPECT_FALSE(info.os_version.empty());
    EXPECT_EQ(info.cpu_brand, "Unknown CPU");
    EXPECT_EQ(info.logical_cores, 0U);
    EXPECT_EQ(info.physical_cores, 0U);
    EXPECT_EQ(info.total_memory_mb, 0U);
    EXPECT_EQ(info.gpu, std::nullopt);
}
