#include <orvane/minecraft/instance_rows.hpp>

#include <orvane/core/folder_copy.hpp>
#include <orvane/core/folder_walk.hpp>
#include <orvane/core/mount_table.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/db/database.hpp>
#include <orvane/minecraft/instances.hpp>

#include <fmt/format.h>

#include <array>

namespace orvane::minecraft {

namespace fs = std::filesystem;

namespace {

// 53 characters and " (copy)" stay within the 60 a name may have.
constexpr std::size_t max_copied_name_chars = 53;

// The folders a copy carries over; logs, datapacks and loose files stay behind.
constexpr std::array<std::string_view, 5> copied_folders { "mods", "resourcepacks", "shaderpacks", "saves", "config" };

std::string copy_name(std::string_view name)
{
    std::size_t end = 0;
    for (std::size_t taken = 0; end < name.size() && taken < max_copied_name_chars; ++taken) {
        std::size_t length = 0;
        bool valid = false;
        (void)core::decode_utf8(name, end, length, valid);
        end += length;
    }
    auto cut = name.substr(0, end);
    auto const trimmed = core::trim_unicode_whitespace(cut);
    // Only the end is trimmed: keep whatever white space the name starts with.
    cut = cut.substr(0, static_cast<std::size_t>(trimmed.data() - cut.data()) + trimmed.size());
    return fmt::format("{} (copy)", cut);
}

Status copy_content_folders(fs::path const& source, fs::path const& target)
{
    for (auto const folder : copied_folders) {
        std::error_code error;
        if (!fs::is_directory(source / folder, error))
            continue;
        // A shared folder the player mounted there is not the instance's to duplicate.
        ORVANE_TRY(core::refuse_mount_point(source / folder));
        ORVANE_TRY(core::copy_dir_recursive(source / folder, target / folder));
    }
    return {};
}

// A new instance's folder, removed unless its row was written: until then no list shows it, and nothing else would
// ever remove it.
class UnlistedFolder {
public:
    explicit UnlistedFolder(fs::path dir) : m_dir(std::move(dir)) { }
    UnlistedFolder(UnlistedFolder const&) = delete;
    UnlistedFolder& operator=(UnlistedFolder const&) = delete;
    ~UnlistedFolder()
    {
        if (!m_listed)
            (void)core::remove_tree(m_dir);
    }

    void mark_listed() { m_listed = true; }

private:
    fs::path m_dir;
    bool m_listed = false;
};

} // namespace

Result<CreatedInstance> add_instance(InstanceContext const& context, NewInstance const& instance)
{
    auto const config = ORVANE_TRY(create_instance(context.layout.instances_dir(), instance));
    UnlistedFolder folder(context.layout.instances_dir() / config.id);
    auto const row = ORVANE_TRY(new_instance_row(context.layout, config, std::nullopt));
    ORVANE_TRY(context.database.upsert_instance(row));
    folder.mark_listed();
    // The history is a courtesy: the instance exists whether or not its entry is written.
    context.database.insert_activity(row.created_at, "info", "instance",
                                     fmt::format("created instance {} ({})", row.name, row.mc_version),
                                     std::nullopt);
    bool const installed = instance_ready(context.layout, row);
    return CreatedInstance { instance_summary(row, { .ready = installed, .running = false }), !installed };
}

Outcome<Instance> duplicate_instance(InstanceContext const& context, std::string_view id)
{
    auto const claim = context.claims.try_claim(id);
    if (!claim)
        return refuse(instance_busy());
    auto const source_row = ORVANE_TRY(context.database.get_instance(id));
    // Before any of its folders is looked at: a dead disk mounted in one would never answer.
    ORVANE_TRY(core::refuse_mounts_below(source_row.dir));
    auto const source = ORVANE_TRY(read_instance_config(source_row.dir));
    NewInstance const copy {
        .name = copy_name(source.name),
        .mc_version = source.mc_version,
        .jvm_args = source.jvm_args,
        .loader_version = source.loader_version,
        .java_path = source.java_path,
        .memory_mb = source.memory_mb,
        .loader = source.loader,
    };
    auto const config = ORVANE_TRY(create_instance(context.layout.instances_dir(), copy));
    UnlistedFolder folder(context.layout.instances_dir() / config.id);
    auto const row = ORVANE_TRY(new_instance_row(context.layout, config, fmt::format("Copy of {}", source_row.name)));
    ORVANE_TRY(copy_content_folders(source_row.dir, row.dir));
    ORVANE_TRY(context.database.upsert_instance(row));
    folder.mark_listed();
    return instance_summary(row, { .ready = instance_ready(context.layout, row), .running = false });
}

Result<Instance> record_imported_instance(InstanceContext const& context, ImportedInstance const& imported)
{
    auto const& config = imported.config;
    auto const notes = core::is_blank(config.notes)
        ? fmt::format("Imported from {}", imported.manifest.name)
        : config.notes;
    auto const row = ORVANE_TRY(new_instance_row(context.layout, config, notes));
    ORVANE_TRY(context.database.upsert_instance(row));
    context.database.insert_activity(row.created_at, "info", "instance",
                                     fmt::format("imported instance {} ({} files)", row.name, imported.files),
                                     std::nullopt);
    return instance_summary(row, { .ready = instance_ready(context.layout, row), .running = false });
}

} // namespace orvane::minecraft
