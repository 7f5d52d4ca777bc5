#include <orvane/core/time.hpp>
#include <orvane/db/database.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/instances.hpp>
#include <orvane/minecraft/jvm_args.hpp>

#include <fmt/format.h>

namespace orvane::minecraft {

namespace fs = std::filesystem;

namespace {

// The file follows the row where it can be read; an instance whose file is gone or broken keeps working from its
// row, so such a file is skipped rather than recreated from partial values.
Status rewrite_config(db::InstanceRow const& row)
{
    std::error_code error;
    if (!fs::is_directory(row.dir, error))
        return {};
    auto config = read_instance_config(row.dir);
    if (!config)
        return {};
    config->name = row.name;
    config->memory_mb = row.memory_mb;
    config->java_path = row.java_path;
    config->jvm_args = row.jvm_args;
    config->notes = row.notes.value_or(std::string());
    return write_instance_config(row.dir, *config);
}

// Far more than anyone types; the notes go back to the front end with every listing.
constexpr std::size_t max_notes_bytes = 16 * 1024;

} // namespace

Outcome<Instance> update_instance(InstanceContext const& context, std::string_view id, InstanceChanges const& changes,
                                  RunningTest const& running)
{
    return update_instance(
        context, id,
        [&](InstanceChanges& edited) -> Status {
            edited = changes;
            return {};
        },
        running);
}

Outcome<Instance> update_instance(InstanceContext const& context, std::string_view id, InstanceEdit const& edit,
                                  RunningTest const& running)
{
    auto const claim = context.claims.try_claim(id);
    if (!claim)
        return refuse(instance_busy());
    // Claimed here, and the row read, the file written and the row stored in one database write: another program
    // changing this instance goes before or after the whole, so the file and the row keep agreeing.
    // Named rather than written inside ORVANE_TRY's argument, where its own ORVANE_TRYs would shadow that one's.
    auto const apply_edit = [&](db::InstanceRow row) -> Result<db::InstanceRow> {
        InstanceChanges changes { row.name, row.memory_mb, row.java_path, row.jvm_args, row.notes };
        ORVANE_TRY(edit(changes));
        ORVANE_TRY(check_instance_name(changes.name));
        ORVANE_TRY(filter_jvm_args(changes.jvm_args));
        if (changes.memory_mb < min_instance_memory_mb)
            return fail(
                core::CoreError::invalid_input(fmt::format("memory must be at least {} MB", min_instance_memory_mb)));
        if (changes.memory_mb > max_instance_memory_mb)
            return fail(
                core::CoreError::invalid_input(fmt::format("memory must be at most {} MB", max_instance_memory_mb)));
        if (changes.notes && changes.notes->size() > max_notes_bytes)
            return fail(
                core::CoreError::invalid_input(fmt::format("notes must be at most {} bytes", max_notes_bytes)));

        row.name = changes.name;
        row.memory_mb = changes.memory_mb;
        row.java_path = changes.java_path;
        row.jvm_args = changes.jvm_args;
        row.notes = changes.notes;
        row.updated_at = core::now_rfc3339();
        ORVANE_TRY(rewrite_config(row));
        return row;
    };
    auto const changed = ORVANE_TRY(context.database.change_instance(id, apply_edit));
    return instance_summary(changed,
                            { .ready = instance_ready(context.layout, changed), .running = running(changed.id) });
}

} // namespace orvane::minecraft
