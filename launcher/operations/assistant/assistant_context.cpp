/*
 * Gathers what the model is told about one instance or one server. Both functions read the
 * database row first and return its error if that fails; only then do they look at the folder the
 * row names. There, a mods folder that cannot be listed becomes an empty list, and an unreadable
 * eula.txt counts as not accepted.
 */
#include "operations/assistant/assistant_context.hpp"

#include "state/jar_file_names.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace orvane::launcher {

namespace {

// Far above any real eula.txt; a stray large file there is not read whole.
constexpr std::size_t max_eula_bytes = 64 * 1024;

bool eula_accepted(fs::path const& file)
{
    auto const text = core::read_document_file(file, max_eula_bytes);
    if (!text)
        return false;
    std::string_view rest(*text);
    while (!rest.empty()) {
        auto const end = rest.find('\n');
        // Trimming also removes the '\r' of a CRLF file, so "eula=TRUE\r" passes: the key must
        // match exactly, the value in any ASCII case.
        auto const line = core::trim_unicode_whitespace(rest.substr(0, end));
        // Without a further '\n' the rest becomes empty, which ends the loop after a last
        // unterminated line.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.size() >= 5 && line.starts_with("eula=")
            && core::equals_ignoring_ascii_case(core::trim_unicode_whitespace(line.substr(5)), "true"))
            return true;
    }
    return false;
}

} // namespace

Result<ai::InstanceContext> list_mods_for_assistant(AppState& state, std::string_view instance_id)
{
    auto const row = ORVANE_TRY(state.db.get_instance(instance_id));
    auto names = list_jar_file_names(fs::path(row.dir) / "mods").value_or(std::vector<std::string>());
    // Names that are not valid UTF-8 are dropped before the count is taken, so installed_mods
    // agrees with mod_files.
    std::erase_if(names, [](std::string const& name) { return !core::is_valid_utf8(name); });
    std::sort(names.begin(), names.end());
    ai::InstanceContext context;
    context.name = row.name;
    context.mc_version = row.mc_version;
    context.loader = row.loader;
    context.loader_version = row.loader_version;
    context.memory_mb = row.memory_mb;
    context.java_path = row.java_path;
    // Must come before the move below, which gives the names away.
    context.installed_mods = names.size();
    context.mod_files = std::move(names);
    return context;
}

Result<ai::ServerContext> describe_server_for_assistant(AppState& state, std::string_view server_id)
{
    auto const row = ORVANE_TRY(state.db.get_server(server_id));
    // The lambda returns a string of its own, so the text does not refer into the map once `with`
    // has returned.
    auto state_text = state.server_exit_states.with([&](auto const& states) {
        auto const found = states.find(server_id);
        return found == states.end() ? std::string("stopped") : found->second;
    });
    // Positional: the values must follow the member order of ServerContext, and two swapped
    // strings would still compile.
    return ai::ServerContext { row.name, row.software, row.mc_version, std::move(state_text), row.memory_mb, row.port,
                               eula_accepted(fs::path(row.dir) / "eula.txt") };
}

} // namespace orvane::launcher
