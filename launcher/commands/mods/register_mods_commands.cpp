/*
 * Connects the content and modpack commands to their bodies on the dispatcher. A body holds its
 * own copy of the shared state pointer, takes its arguments by value and passes both to an
 * operation declared elsewhere. Removing a file and adding local files follow a fixed order here:
 * claim the instance, look up its row and content kind, then change the files. The other bodies
 * take no claim themselves. Operations that report progress also receive the event emitter from
 * the command's context.
 */
#include "operations/content_toggle_change.hpp"
#include "commands/mods/mods_commands.hpp"
#include "bridge/outcome_error.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/utf8.hpp>

namespace orvane::launcher {

namespace {

// The instance a content command names, then its content kind, each refused as the commands answer them.
struct ContentTarget {
    db::InstanceRow instance;
    mods::ContentKind kind;
};

// The instance is looked up first, so a request with both an unknown instance and a bad kind is
// answered for the instance. The kind's refusal is already a command error and passes through
// unchanged.
CommandResult<ContentTarget> content_target(AppState& state, std::string const& instance_id, std::string const& kind)
{
    auto instance = ORVANE_TRY_COMMAND(state.db.get_instance(instance_id));
    auto const content_kind = content_kind_arg(kind);
    if (!content_kind)
        return tl::unexpected(content_kind.error());
    return ContentTarget { std::move(instance), *content_kind };
}

} // namespace

void register_mods_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state)
{
    dispatcher.set_body<args::ModsSearch>(BodyPace::Waits, [state](args::ModsSearch args, CommandContext const&) {
        return mods_search(*state, args);
    });
    dispatcher.set_body<args::ModpacksSearch>(
        BodyPace::Waits, [state](args::ModpacksSearch args, CommandContext const&) {
            return modpacks_search(*state, args);
        });
    // The return type is written out because the body returns both an error and a value; with two
    // different types, the lambda's type could not be deduced.
    dispatcher.set_body<args::ModsList>(BodyPace::Quick,
        [state](args::ModsList args, CommandContext const&) -> CommandResult<std::vector<InstalledMod>> {
            auto instance = ORVANE_TRY_COMMAND(state->db.get_instance(args.instance_id));
            return ORVANE_TRY_COMMAND(list_content_files(*state, instance));
        });
    dispatcher.set_body<args::ModToggle>(
        BodyPace::Quick, [state](args::ModToggle args, CommandContext const&) -> CommandResult<void> {
            // Only the kind is used afterwards. The lookup still matters, as it refuses an unknown
            // instance before anything is toggled; change_content_enabled is given the id, not the
            // row read here.
            auto const target = content_target(*state, args.instance_id, args.kind);
            if (!target)
                return tl::unexpected(target.error());
            ORVANE_TRY_COMMAND(
                change_content_enabled(*state, args.instance_id, target->kind, args.filename, args.enabled));
            return {};
        });
    dispatcher.set_body<args::ModRemove>(
        BodyPace::Quick, [state](args::ModRemove args, CommandContext const&) -> CommandResult<std::string> {
            // The claim needs a name even though nothing reads it: as a local it lives until the
            // body returns and so covers both the lookup and the removal. Taking it before
            // content_target means the row is read under the claim.
            auto const claim
                = ORVANE_TRY_COMMAND(claim_change(*state, core::ClaimedThing::Instance, args.instance_id));
            auto const target = content_target(*state, args.instance_id, args.kind);
            if (!target)
                return tl::unexpected(target.error());
            auto backup = ORVANE_TRY_COMMAND(remove_content_file(*state, target->instance, target->kind, args.filename,
                                              [] { return std::chrono::system_clock::now(); }));
            // A path may hold bytes that are not valid UTF-8, so the text returned can differ from
            // the real backup path and is not a dependable way to open it.
            return core::utf8_lossy(backup.string());
        });
    dispatcher.set_body<args::ModsAddLocal>(BodyPace::Waits,
        [state](args::ModsAddLocal args, CommandContext const&) -> CommandResult<ModInstallReport> {
            // An empty selection is refused before the claim, so it neither waits on nor blocks
            // another change to the instance.
            if (args.paths.empty())
                return tl::unexpected(command_error("invalid_input", "choose at least one file"));
            auto const claim
                = ORVANE_TRY_COMMAND(claim_change(*state, core::ClaimedThing::Instance, args.instance_id));
            auto const target = content_target(*state, args.instance_id, args.kind);
            if (!target)
                return tl::unexpected(target.error());
            return ORVANE_TRY_COMMAND(add_local_content(*state, target->instance, target->kind, args.paths));
        });
    dispatcher.set_body<args::ModsInstall>(
        BodyPace::Waits, [state](args::ModsInstall args, CommandContext const& context) {
            return mods_install(*state, context.events, args);
        });
    dispatcher.set_body<args::ModsCheckUpdates>(
        BodyPace::Waits, [state](args::ModsCheckUpdates args, CommandContext const&) {
            return mods_check_updates(*state, args);
        });
    dispatcher.set_body<args::ModpackInspect>(
        BodyPace::Waits, [state](args::ModpackInspect args, CommandContext const&) {
            return modpack_inspect(*state, args);
        });
    // No instance is claimed for the import commands, because install_modpack builds a new one
    // under its own folder and changes no existing instance.
    dispatcher.set_body<args::ModpackImport>(
        BodyPace::Waits, [state](args::ModpackImport args, CommandContext const& context) {
            return modpack_import(*state, context.events, args);
        });
    dispatcher.set_body<args::ModpackImportArchive>(BodyPace::Waits,
        [state](args::ModpackImportArchive args, CommandContext const& context) {
            return modpack_import_archive(*state, context.events, args);
        });
    dispatcher.set_body<args::ModpackInstall>(
        BodyPace::Waits, [state](args::ModpackInstall args, CommandContext const& context) {
            return modpack_install(*state, context.events, args);
        });
    dispatcher.set_body<args::ModpackExport>(BodyPace::Waits, [state](args::ModpackExport args, CommandContext const&) {
        return modpack_export(*state, args);
    });
}

} // namespace orvane::launcher
