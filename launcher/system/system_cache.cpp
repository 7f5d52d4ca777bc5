/*
 * Keeps hardware and Java findings as one JSON file under the data root. Loading gives no cache
 * for a file that does not open, read or parse; storing stamps the findings with the current time
 * and swaps the new file in by a rename, so a store that fails leaves the earlier file in place.
 * Neither passes an error to its caller.
 */
#include "system/system_cache.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/time.hpp>

#include <fmt/format.h>

#include <fstream>
#include <iterator>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr auto target = "orvane::system";

bool write_whole(fs::path const& file, std::string const& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes what is still buffered, so a write that fails only then shows in the state
    // checked next.
    out.close();
    return !out.fail();
}

} // namespace

fs::path system_cache_path(core::DataLayout const& layout)
{
    return layout.root / "cache" / "system-info.json";
}

std::optional<SystemCache> system_cache_load(core::DataLayout const& layout)
{
    std::ifstream in(system_cache_path(layout), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string const text((std::istreambuf_iterator<char>(in)), {});
    if (in.bad())
        return std::nullopt;
    auto cache = json::from_json<SystemCache>(text);
    if (!cache) {
        ORVANE_LOG_DEBUG(target, fmt::format("ignoring an unreadable system cache: {}", cache.error().text()));
        return std::nullopt;
    }
    return std::move(*cache);
}

void system_cache_store(core::DataLayout const& layout, HardwareInfo const& hardware,
    std::vector<JavaRuntime> const& java)
{
    auto const bytes = json::to_json(SystemCache { hardware, java, core::now_rfc3339() }, json::Layout::Pretty);
    auto const file = system_cache_path(layout);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return;
    auto temporary = file;
    // Only the last extension is swapped: system-info.json becomes system-info.json.tmp in the
    // same folder, which the rename needs.
    temporary.replace_extension("json.tmp");
    if (!write_whole(temporary, bytes)) {
        ORVANE_LOG_WARN(target, "the system cache could not be written");
        return;
    }
    fs::rename(temporary, file, error);
    if (error)
        ORVANE_LOG_WARN(target, "the system cache could not be written");
}

} // namespace orvane::launcher
