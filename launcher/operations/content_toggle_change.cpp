/*
 * Switches a content file on or off by renaming it between its plain and disabled names and
 * recording the result in its database row. change_content_enabled takes the claims, reads the
 * instance, runs the caller's check and then calls toggle_content_file. That function undoes its
 * own rename when the record fails, so file and row stay in step.
 */
#include "operations/content_toggle_change.hpp"

#include "state/thing_claims.hpp"

#include <orvane/core/log.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;

// Follows links, so a link to a regular file counts; an error reads as no file.
bool regular_file_at(fs::path const& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

Status record_enabled(AppState& state, db::InstanceRow const& instance, mods::ContentKind kind,
                      std::string_view file_name, bool enabled)
{
    auto const row = ORVANE_TRY(find_installed_row(state, instance, kind, file_name));
    // A file without a row is no failure: the rename alone then carries its state.
    if (row)
        ORVANE_TRY(state.db.set_mod_enabled(row->id, enabled));
    return {};
}

} // namespace

Result<std::optional<db::ModRow>> find_installed_row(AppState& state, db::InstanceRow const& instance,
                                                     mods::ContentKind kind, std::string_view file_name)
{
    auto const rows = ORVANE_TRY(state.db.list_mods(instance.id));
    return mods::find_mod_by_kind_and_file(rows, kind, file_name);
}

Status toggle_content_file(AppState& state, db::InstanceRow const& instance, mods::ContentKind kind,
                           std::string_view file_name, bool enabled)
{
    ORVANE_TRY(mods::validate_content_file_name(file_name));
    auto const path = mods::content_file_path(instance, kind, file_name);
    auto const disabled = mods::disabled_file_path(instance, kind, file_name);
    // When enabling, the plain name is the target and the disabled one the source; disabling swaps
    // them.
    auto const& target = enabled ? path : disabled;
    auto const& source = enabled ? disabled : path;
    bool renamed = false;
    // A file already at the target name needs no rename, which makes a repeated switch harmless.
    // The row is still written below, so a stale record is corrected.
    if (!regular_file_at(target)) {
        if (!regular_file_at(source))
            return fail(core::CoreError::not_found(fmt::format("{} on disk", file_name)));
        std::error_code error;
        fs::rename(source, target, error);
        if (error)
            return fail(core::CoreError::io(target, error));
        renamed = true;
    }
    auto recorded = record_enabled(state, instance, kind, file_name, enabled);
    // Only a rename made by this call is reversed; a file found already at the target stays there.
    if (!recorded && renamed) {
        // A failed change leaves nothing behind: file and row stay as they were, and nobody is left with a
        // renamed file that no record (or undo) knows about.
        std::error_code error;
        fs::rename(target, source, error);
        if (error)
            ORVANE_LOG_WARN("orvane::mods", "a content file stays renamed after its record failed",
                            { { "file", target.string() }, { "error", error.message() } });
    }
    return recorded;
}


minecraft::Outcome<db::InstanceRow> change_content_enabled(AppState& state, std::string_view instance_id,
                                                           mods::ContentKind kind, std::string_view file_name,
                                                           bool enabled, ContentToggleCheck const& check)
{
    // The claim across processes comes first, then the one within this process. Both are named
    // locals so that they last until the function returns; a temporary would release its claim at
    // once.
    auto const across_processes = claim_change(state, core::ClaimedThing::Instance, instance_id);
    if (!across_processes)
        return tl::unexpected(across_processes.error());
    auto const claim = state.instance_claims.try_claim(instance_id);
    if (!claim)
        return minecraft::refuse(minecraft::instance_busy());
    // Read only once both claims are held, so the check and the rename work from a row that no
    // other claimed change is altering.
    auto instance = ORVANE_TRY(state.db.get_instance(instance_id));
    if (check)
        ORVANE_TRY(check(instance));
    ORVANE_TRY(toggle_content_file(state, instance, kind, file_name, enabled));
    return instance;
}

} // namespace orvane::launcher
