/*
 * Keeps named values in one JSON object on disk. Reading and writing both start from read_entry,
 * which gives nothing for a file that is missing, malformed or not an object. A write therefore
 * loads the current entry, changes it in memory and replaces the whole file, while a read parses
 * the file afresh each time.
 */
#include "engine/key_store.hpp"

#include "engine/setup_files.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/json.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

namespace orvane::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_entry_bytes = 64 << 10;

std::optional<json::Value> read_entry(fs::path const& file)
{
    auto bytes = core::read_document_file(file, max_entry_bytes);
    if (!bytes)
        return std::nullopt;
    auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(*parsed);
}

json::Value as_json(KeyValue const& value)
{
    if (auto const* text = std::get_if<std::string>(&value))
        return json::Value::string(*text);
    // KeyValue has just two alternatives, so whatever is not text here is the number; a third type
    // would make std::get throw.
    return json::Value::unsigned_number(std::get<std::uint32_t>(value));
}

} // namespace

std::optional<fs::path> uninstall_entry_path()
{
    fs::path config;
    // A relative or empty XDG_CONFIG_HOME falls through to HOME, which here only has to be
    // non-empty.
    if (char const* config_home = std::getenv("XDG_CONFIG_HOME"); config_home != nullptr && *config_home == '/')
        config = config_home;
    else if (char const* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        config = fs::path(home) / ".config";
    else
        return std::nullopt;
    return config / "orvane-launcher" / "uninstall.json";
}

SetupStatus write_key_values(fs::path const& file, std::vector<NamedValue> const& values)
{
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return tl::unexpected(fmt::format("could not open the uninstall entry: {}", os_error_text(error.value())));
    // An unreadable entry is replaced: it names no installation anyone could find.
    json::Value entry = read_entry(file).value_or(json::Value::empty_object());
    for (auto const& [name, value] : values) {
        bool replaced = false;
        // The loop does not stop at the first match: if the key is repeated in the file, each copy
        // gets the new value, so a later lookup cannot meet a stale one.
        for (auto& member : entry.members()) {
            if (member.key == name) {
                member.value = as_json(value);
                replaced = true;
            }
        }
        // New names go to the end, which leaves the order of the members already there unchanged.
        if (!replaced)
            entry.members().push_back(json::Member{ .key = name, .key_end = {}, .value = as_json(value) });
    }
    auto written = write_file_replacing(file, json::write(entry, json::Layout::Pretty), FileKind::Data);
    if (!written)
        return tl::unexpected(fmt::format("could not write the uninstall entry: {}", written.error()));
    return {};
}

std::optional<std::string> read_key_text(fs::path const& file, std::string_view name)
{
    auto entry = read_entry(file);
    if (!entry)
        return std::nullopt;
    json::Value const* value = entry->find(name);
    // A number stored by write_key_values, such as "NoModify", also gives nothing here.
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->as_string();
}

} // namespace orvane::setup
