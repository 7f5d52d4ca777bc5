/*
 * Gathers a hardware record from os-release, procfs, sysfs, uname and the graphics adapter lookup.
 * detect_hardware reads each text file once and hands it to a small line parser that picks out the
 * wanted keys. The sources fail independently: an unreadable file is treated as empty text, so its
 * fields get their fallback ("linux", "unknown", "Unknown CPU" or 0) while the rest are still
 * filled in.
 */
#include <orvane/core/hardware.hpp>

#include "graphics_adapters.hpp"
#include "system_file_limit.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

#include <charconv>
#include <set>
#include <string_view>
#include <utility>

#include <sys/utsname.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// "KEY=value" or KEY="value" of os-release; nullopt when the key is absent.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key)
{
    for (auto const line : split_lines(text)) {
        // The character after the key must be '=', so looking up VERSION does not stop at a
        // VERSION_ID line. The first matching line decides, even when its value turns out to be
        // empty.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=')
            continue;
        auto value = trim_unicode_whitespace(line.substr(key.size() + 1));
        // Quotes are removed only as a matching pair; the size test keeps a lone quote character
        // from counting as both its own opening and closing.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (value.empty())
            return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::string machine_arch()
{
    utsname names {};
    if (::uname(&names) != 0)
        return "unknown";
    std::string_view const machine = names.machine;
    if (machine == "x86_64")
        return "x86_64";
    if (machine == "aarch64" || machine == "arm64")
        return "arm64";
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
        return "x86";
    // Other machine names pass through unchanged. The copy is needed because machine views the
    // local names buffer.
    return std::string(machine);
}

// "MemTotal:  16318412 kB" gives 16318412 kB as MiB.
std::uint64_t meminfo_mb(std::string_view text, std::string_view key)
{
    for (auto const line : split_lines(text)) {
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        // from_chars does not skip blanks, so the padding must be trimmed first; it then stops by
        // itself before " kB". A value that does not parse leaves kib at 0. The shift rounds down:
        // 16318412 kB gives 15935.
        auto const value = trim_unicode_whitespace(line.substr(key.size() + 1));
        std::uint64_t kib = 0;
        std::from_chars(value.data(), value.data() + value.size(), kib);
        return kib >> 10;
    }
    return 0;
}

// The defaults are what the caller sees when cpuinfo is unreadable or lacks the matching lines.
struct CpuInfo {
    std::string brand = "Unknown CPU";
    std::uint64_t logical = 0;
};

CpuInfo read_cpuinfo(std::string_view text)
{
    CpuInfo info;
    bool brand_found = false;
    for (auto const line : split_lines(text)) {
        auto const colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto const key = trim_unicode_whitespace(line.substr(0, colon));
        if (key == "processor")
            ++info.logical;
        // The line repeats for each processor, so the first one settles the brand. If that one is
        // blank, the default stays and later ones are ignored.
        if (key == "model name" && !brand_found) {
            brand_found = true;
            if (auto const brand = trim_unicode_whitespace(line.substr(colon + 1)); !brand.empty())
                info.brand = std::string(brand);
        }
    }
    return info;
}

// Distinct (package, core) pairs of the processors' topology; 0 when none can be read.
std::uint64_t physical_core_count(fs::path const& sys_dir)
{
    std::set<std::pair<std::string, std::string>> cores;
    std::error_code error;
    for (fs::directory_iterator it(sys_dir / "devices/system/cpu", error), end; !error && it != end;
         it.increment(error)) {
        auto const name = it->path().filename().string();
        // Keeps cpu0, cpu1 and so on, and drops siblings such as cpufreq and cpuidle.
        if (!name.starts_with("cpu") || name.size() == 3 || name.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        auto const package = read_file_bytes(it->path() / "topology/physical_package_id", system_file_limit);
        auto const core = read_file_bytes(it->path() / "topology/core_id", system_file_limit);
        // Core ids repeat across packages, so the pair is the key: two packages with cores 0 and 1
        // and two threads per core are 8 processors but 4 entries. Trimming removes the files'
        // final newline.
        if (package && core)
            cores.emplace(trim_unicode_whitespace(*package), trim_unicode_whitespace(*core));
    }
    return cores.size();
}

} // namespace

std::string kernel_release()
{
    utsname names {};
    if (::uname(&names) != 0)
        return {};
    return names.release;
}

HardwareInfo detect_hardware(HardwareSources const& sources)
{
    HardwareInfo info;
    auto const os_release = read_file_bytes(sources.os_release, system_file_limit).value_or("");
    info.os = os_release_value(os_release, "NAME").value_or("linux");
    if (auto pretty = os_release_value(os_release, "PRETTY_NAME"))
        info.os_version = std::move(*pretty);
    else if (auto const release = kernel_release(); !release.empty())
        info.os_version = "Linux " + release;
    else
        info.os_version = "unknown";
    info.arch = machine_arch();

    // The temporary file text lives until this statement ends, which is enough because CpuInfo
    // owns its brand string.
    auto const cpu = read_cpuinfo(read_file_bytes(sources.proc_dir / "cpuinfo", system_file_limit).value_or(""));
    info.cpu_brand = cpu.brand;
    info.logical_cores = cpu.logical;
    info.physical_cores = physical_core_count(sources.sys_dir);

    // Read once so that total and available memory come from the same snapshot.
    auto const meminfo = read_file_bytes(sources.proc_dir / "meminfo", system_file_limit).value_or("");
    info.total_memory_mb = meminfo_mb(meminfo, "MemTotal");
    info.available_memory_mb = meminfo_mb(meminfo, "MemAvailable");

    info.gpu = graphics_adapter_names(sources);
    return info;
}

} // namespace orvane::core
