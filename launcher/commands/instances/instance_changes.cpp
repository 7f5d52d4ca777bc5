/*
 * Creates, changes and duplicates instances by settling the inputs here and leaving the database
 * row and folder to the instance library. Create and duplicate hand their work to
 * run_blocking_command and wait for it, so their jobs may refer to the caller's state. Update goes
 * through change_instance_settings instead, which runs a callback that fills in the changes.
 */
#include "commands/blocking_command.hpp"
#include "commands/instances/instance_commands.hpp"
#include "state/instance_context.hpp"
#include "operations/instance_settings_change.hpp"
#include "state/accessors.hpp"
#include "state/thing_claims.hpp"

#include <utility>

namespace orvane::launcher {

CommandResult<minecraft::CreatedInstance> instance_create(AppState& state, args::InstanceCreate args)
{
    auto const settings = current_settings(state);
    auto const loader = ORVANE_TRY_COMMAND(minecraft::loader_argument_or_vanilla(args.loader));
    // Resolved before the record below moves args.mc_version away; in the other order this would
    // read a moved-from string.
    auto loader_version = ORVANE_TRY_COMMAND(
        minecraft::new_instance_loader_version(loader_sources(state), loader, args.mc_version, args.loader_version));

    minecraft::NewInstance instance {
        .name = std::move(args.name),
        .mc_version = std::move(args.mc_version),
        .jvm_args = {},
        .loader_version = std::move(loader_version),
        .java_path = settings.java_path,
        .memory_mb = args.memory_mb.value_or(settings.default_memory_mb),
        .loader = loader,
    };
    return run_blocking_command(state, "instance_create_failed",
                            [&state, instance = std::move(instance)]() -> minecraft::Outcome<minecraft::CreatedInstance> {
                                return minecraft::add_instance(instance_context(state), instance);
                            });
}

CommandResult<minecraft::Instance> instance_update(AppState& state, args::InstanceUpdate args)
{
    return ORVANE_TRY_COMMAND(
        change_instance_settings(state, args.id, [&](minecraft::InstanceChanges& changes) -> Status {
            // Assigns the whole record, so a field not named here falls back to its default. The
            // moves empty args, which makes the callback good for one call.
            changes = {
                .name = std::move(args.name),
                .memory_mb = args.memory_mb,
                .java_path = std::move(args.java_path),
                .jvm_args = std::move(args.jvm_args),
                .notes = std::move(args.notes),
            };
            return {};
        }));
}

CommandResult<minecraft::Instance> instance_duplicate(AppState& state, args::InstanceDuplicate const& args)
{
    // The copy reads the source's folder: a delete may not move it away meanwhile.
    auto const claim = ORVANE_TRY_COMMAND(claim_change(state, core::ClaimedThing::Instance, args.id));
    // The claim is a local of this function, so it is held until the job has finished and its
    // result is back.
    return run_blocking_command(state, "instance_duplicate_failed", [&state, id = args.id] {
        return minecraft::duplicate_instance(instance_context(state), id);
    });
}

} // namespace orvane::launcher
