/*
 * Answers read requests about instances, starting from their database rows. A listing joins each
 * row with flags worked out during the call; the configuration and log reads look the row up by id
 * first, so an unsuccessful lookup ends the call before a file is opened.
 */
#include <orvane/db/database.hpp>
#include <orvane/minecraft/game_log_tail.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/instances.hpp>

namespace orvane::minecraft {

Result<std::vector<Instance>> list_instance_summaries(InstanceContext const& context, RunningTest const& running)
{
    auto const rows = ORVANE_TRY(context.database.list_instances());
    std::vector<Instance> instances;
    instances.reserve(rows.size());
    for (auto const& row : rows) {
        auto& listed = instances.emplace_back(
            instance_summary(row, { instance_ready(context.layout, row), running(row.id) }));
        // Set only when the folder itself is a link. A path need not be valid UTF-8, hence the
        // lossy conversion.
        if (auto const target = folder_link_target(row.dir))
            listed.linked_to = core::utf8_lossy(target->string());
    }
    return instances;
}

Result<InstanceConfig> instance_configuration(InstanceContext const& context, std::string_view id)
{
    auto const row = ORVANE_TRY(context.database.get_instance(id));
    return read_instance_config(row.dir);
}

Result<std::string> read_instance_log_tail(InstanceContext const& context, std::string_view id,
                                           std::optional<std::uint64_t> lines)
{
    auto const row = ORVANE_TRY(context.database.get_instance(id));
    return game_log_tail(row.dir, lines);
}

} // namespace orvane::minecraft
