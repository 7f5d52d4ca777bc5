/*
 * Builds one display string for the machine's graphics adapters from either of two sources. The
 * lspci path cuts each output line into its quoted fields and keeps the display-class devices; the
 * sysfs path walks the DRM card folders and reads each card's uevent text. Both paths collect
 * owned strings and meet in the same join step, where an empty list becomes an absent result. No
 * state is kept between calls.
 */
#include "graphics_adapters.hpp"

#include "system_file_limit.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/process_output.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <string_view>
#include <vector>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view display_classes[] = { "VGA compatible controller", "3D controller", "Display controller" };

// The quoted fields of one `lspci -mm` line: slot "class" "vendor" "device" ... (options such as -r02 unquoted).
std::vector<std::string_view> quoted_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (true) {
        auto const open = line.find('"');
        if (open == std::string_view::npos)
            return fields;
        auto const close = line.find('"', open + 1);
        if (close == std::string_view::npos)
            return fields;
        fields.push_back(line.substr(open + 1, close - open - 1));
        line.remove_prefix(close + 1);
    }
}

std::optional<std::string> join_names(std::vector<std::string> const& names)
{
    if (names.empty())
        return std::nullopt;
    std::string joined;
    for (auto const& name : names)
        joined += (joined.empty() ? "" : " / ") + name;
    return joined;
}

std::optional<std::string> names_from_lspci(std::string_view output)
{
    std::vector<std::string> names;
    for (auto const line : split_lines(output)) {
        auto const fields = quoted_fields(line);
        // The size test must come first: the next operand reads fields[0], and the code below
        // reads fields[1] and fields[2].
        if (fields.size() < 3
            || std::find(std::begin(display_classes), std::end(display_classes), fields[0]) == std::end(display_classes))
            continue;
        auto const joined = std::string(fields[1]) + " " + std::string(fields[2]);
        // Two empty fields join to a single blank, which trims to nothing and is dropped, so
        // join_names gets no blank entry from here.
        if (auto const name = trim_unicode_whitespace(joined); !name.empty())
            names.emplace_back(name);
    }
    return join_names(names);
}

std::optional<std::string_view> uevent_value(std::string_view uevent, std::string_view key)
{
    for (auto const line : split_lines(uevent)) {
        // Demanding '=' right after the key keeps a longer key with the same beginning from
        // matching. The returned view points into uevent, so that text must outlive it.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// card0, card1, ...: the connectors (card0-HDMI-A-1) belong to the same device and are skipped.
bool is_card_name(std::string_view name)
{
    return name.size() > 4 && name.starts_with("card") && name.find_first_not_of("0123456789", 4) == std::string_view::npos;
}

std::optional<std::string> names_from_drm(fs::path const& sys_dir)
{
    std::vector<fs::path> cards;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing: the loop just
    // ends, and the cards found up to then are used.
    for (fs::directory_iterator it(sys_dir / "class/drm", error), end; !error && it != end; it.increment(error)) {
        if (is_card_name(it->path().filename().string()))
            cards.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the result repeatable. The order is
    // textual: card10 comes before card2.
    std::sort(cards.begin(), cards.end());
    std::vector<std::string> names;
    for (auto const& card : cards) {
        auto const uevent = read_file_bytes(card / "device/uevent", system_file_limit);
        if (!uevent)
            continue;
        auto const driver = uevent_value(*uevent, "DRIVER");
        auto const pci_id = uevent_value(*uevent, "PCI_ID");
        // A driver drv with id 1234:5678 gives "drv (1234:5678)"; when one of the two is missing,
        // the other stands alone.
        if (driver && pci_id)
            names.push_back(std::string(*driver) + " (" + std::string(*pci_id) + ")");
        else if (driver || pci_id)
            names.emplace_back(driver ? *driver : *pci_id);
    }
    return join_names(names);
}

} // namespace

std::optional<std::string> graphics_adapter_names(HardwareSources const& sources)
{
    ProcessSpec spec;
    spec.program = sources.lspci_program;
    spec.args = { "-mm" };
    auto const run = run_collecting_output(spec, { .time_limit = sources.helper_time_limit });
    if (!run)
        return names_from_drm(sources.sys_dir);
    if (!run->status.success())
        return std::nullopt;
    return names_from_lspci(utf8_lossy(run->standard_output));
}

} // namespace orvane::core
