/*
 * Keeps the last hardware and Java detection as one JSON document in the cache folder. Both
 * directions are best effort: loading gives nothing when the file cannot be read or parsed, and
 * storing reports no failure to its caller, so nobody may rely on the file being there.
 */
#include "state/system_cache.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/time.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr auto target = "orvane::system";

} // namespace

fs::path system_cache_path(core::DataLayout const& layout)
{
    return layout.cache_dir() / "system-info.json";
}

std::optional<SystemCache> system_cache_load(core::DataLayout const& layout)
{
    auto const text = core::read_document_file(system_cache_path(layout));
    if (!text)
        return std::nullopt;
    auto cache = json::from_json<SystemCache>(*text);
    if (!cache) {
        ORVANE_LOG_WARN(target, fmt::format("ignoring an unreadable system cache: {}", cache.error().text()));
        return std::nullopt;
    }
    return std::move(*cache);
}

void system_cache_store(core::DataLayout const& layout, HardwareInfo const& hardware,
    std::vector<JavaRuntime> const& java)
{
    // The time recorded is that of the store, not of the detection.
    auto const bytes = json::to_json(SystemCache { hardware, java, core::now_rfc3339() }, json::Layout::Pretty);
    auto const file = system_cache_path(layout);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // A folder that cannot be made ends the store without a log line.
    if (error)
        return;
    if (!core::replace_file(file, bytes))
        ORVANE_LOG_WARN(target, "the system cache could not be written");
}

} // namespace orvane::launcher
