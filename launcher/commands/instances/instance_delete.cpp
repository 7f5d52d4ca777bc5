/*
 * Deletes an instance under a deletion claim held until the function returns. What the answer or
 * an error needs from the row and the folder is read first, because the removal may take both
 * away. A failed removal is then sorted into the library's own refusals and core errors, the
 * latter reported together with whether the instance is still listed.
 */
#include "bridge/outcome_error.hpp"
#include "commands/backup_move_failure.hpp"
#include "state/thing_claims.hpp"
#include "commands/instances/instance_commands.hpp"
#include "state/accessors.hpp"
#include "state/instance_context.hpp"

#include <orvane/core/utf8.hpp>

#include <variant>

namespace orvane::launcher {

CommandResult<DeletedInstance> instance_delete(AppState& state, args::InstanceDelete const& args,
                                               core::BackupMoveSeams const& seams)
{
    // Before the lookup: part-way through the first delete the row is already gone.
    auto const deleting = claim_deletion(state, core::ClaimedThing::Instance, args.id);
    if (!deleting)
        return tl::unexpected(deleting.error());
    auto const row = ORVANE_TRY_COMMAND(state.db.get_instance(args.id));
    // Read before the removal, since afterwards the link may no longer be at row.dir.
    auto const link_target = minecraft::folder_link_target(row.dir);

    auto const delete_files = args.delete_files ? minecraft::DeleteFiles::Yes : minecraft::DeleteFiles::No;
    auto removed = minecraft::remove_instance(instance_context(state), args.id, delete_files,
                                              running_games_test(state), std::chrono::system_clock::now(), seams);
    if (!removed) {
        // Null means the error is not a CoreError but a refusal of the library, which already
        // carries its own code.
        auto* const failure = std::get_if<core::CoreError>(&removed.error());
        if (failure == nullptr)
            return core_rejection(std::move(removed).error());
        // A failure after the point of no return leaves the row gone.
        auto const listed = state.db.get_instance(args.id);
        // Needs a definite NotFound: if the lookup fails for another reason, the row is not
        // reported as gone.
        bool const unlisted = !listed && listed.error().kind() == core::ErrorKind::NotFound;
        return tl::unexpected(backup_move_failure(*failure, { row.name, row.dir,
                                                              state.layout.backups_dir() / "instances",
                                                              state.layout.move_records_dir(), unlisted }));
    }
    DeletedInstance deleted { .backup_path = std::move(removed->backup_path), .linked_to = std::nullopt };
    // A link target is reported just when the removal also gave a backup path; otherwise linked_to
    // stays empty.
    if (deleted.backup_path && link_target)
        deleted.linked_to = core::utf8_lossy(link_target->string());
    return deleted;
}

} // namespace orvane::launcher
