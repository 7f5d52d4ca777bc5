#include "commands/instances/launch_preparation.hpp"

#include "commands/instances/launch_player.hpp"
#include "bridge/outcome_error.hpp"
#include "state/accessors.hpp"
#include "state/blocking_work.hpp"

#include <orvane/auth/oauth.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/minecraft/asset_layout.hpp>
#include <orvane/minecraft/installed_versions.hpp>
#include <orvane/minecraft/instance_store.hpp>
#include <orvane/minecraft/java_choice.hpp>
#include <orvane/minecraft/launch_command.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/minecraft/loader_versions.hpp>
#include <orvane/minecraft/rules.hpp>
#include <orvane/minecraft/version.hpp>
#include <orvane/minecraft/version_documents.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;

// The Java a version asks for when its document names none.
constexpr std::uint32_t default_java_major = 21;

// What the game is given from the instance's settings: instance.json when it reads, else the row (no window size
// then). A broken file must not keep the player from the game, so the fallback is silent.
struct GameSettings {
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::vector<std::string> jvm_args;
    std::uint32_t memory_mb = 0;
};

GameSettings game_settings(db::InstanceRow const& row)
{
    auto config = minecraft::read_instance_config(row.dir);
    if (!config)
        return { std::nullopt, std::nullopt, row.jvm_args, row.memory_mb };
    return { config->width, config->height, std::move(config->jvm_args), config->memory_mb };
}

CommandResult<minecraft::VersionJson> installed_version_document(AppState const& state, db::InstanceRow const& row)
{
    using Reason = minecraft::VersionNotInstalled::Reason;
    auto const loader = minecraft::parse_loader(row.loader).value_or(minecraft::Loader::Vanilla);
    auto const version_id = minecraft::installed_version_id(loader, row.mc_version, row.loader_version);
    ORVANE_TRY_COMMAND(minecraft::version_json_path(state.layout, version_id));
    auto document = minecraft::read_installed_version(state.layout, version_id);
    if (document)
        return std::move(*document);
    auto const& problem = document.error();
    switch (problem.reason) {
    case Reason::Missing:
        break;
    case Reason::Unreadable:
        return tl::unexpected(command_error_from_core(*problem.error));
    case Reason::Corrupt:
        return tl::unexpected(command_error_msg("version_corrupt", problem.detail));
    case Reason::Unfinished:
        return tl::unexpected(command_error_msg(
            "version_not_installed",
            fmt::format("Minecraft {} was not installed completely: its version document still depends on {}. "
                        "Install it again.",
                        version_id, problem.detail)));
    }
    return tl::unexpected(command_error_msg(
        "version_not_installed",
        fmt::format("Minecraft {} is not installed yet. Open Minecraft and install it first.", version_id)));
}

CommandResult<std::string> choose_java(AppState& state, db::InstanceRow const& row, core::Settings const& settings,
                                       minecraft::VersionJson const& document)
{
    auto const major = document.java_version ? document.java_version->major_version : default_java_major;
    // An instance's own Java is taken as it is: detecting the others would start each of them for nothing.
    bool const own_java = row.java_path && !row.java_path->empty();
    return ORVANE_TRY_COMMAND(minecraft::resolve_java({ row.java_path, settings.java_path,
        own_java ? std::vector<core::JavaRuntime> {} : java_runtimes(state), major }));
}

// The logging configuration the document names, when its file is there to be given to the game.
std::optional<fs::path> present_logging_config(core::DataLayout const& layout, minecraft::VersionJson const& document)
{
    if (!document.logging || !document.logging->client || !document.logging->client->file.id)
        return std::nullopt;
    auto file = minecraft::log_config_path(layout, *document.logging->client->file.id);
    std::error_code error;
    if (!file || !fs::is_regular_file(*file, error))
        return std::nullopt;
    return std::move(*file);
}

// The folders the game expects before it starts: the natives folder (versions whose natives are class-path jars
// unpack nothing, yet point java.library.path and LWJGL's extract path there) and, for the oldest asset indexes,
// the instance's resources folder holding the objects by name.
Status prepare_game_folders(AppState& state, minecraft::VersionJson const& document, fs::path const& instance_dir)
{
    auto const natives = ORVANE_TRY(minecraft::natives_dir(state.layout, document.id));
    ORVANE_TRY(core::create_folders(natives));
    if (!document.asset_index)
        return {};
    auto index = ORVANE_TRY(minecraft::read_installed_asset_index(state.layout, *document.asset_index));
    if (!index || !index->map_to_resources)
        return {};
    auto placed = state.runtime.spawn_blocking([&state, index = std::move(*index), target = instance_dir / "resources"] {
        return minecraft::lay_out_assets(index, state.layout, target);
    });
    return finish_blocking(placed);
}

} // namespace

CommandResult<PreparedLaunch> prepare_launch(AppState& state, std::string_view instance_id)
{
    auto const row = ORVANE_TRY_COMMAND(state.db.get_instance(instance_id));
    fs::path const instance_dir(row.dir);
    std::error_code error;
    if (!fs::is_directory(instance_dir, error))
        return tl::unexpected(
            command_error_msg("instance_missing", fmt::format("the instance folder is missing: {}", row.dir)));

    auto const document = installed_version_document(state, row);
    if (!document)
        return tl::unexpected(document.error());
    auto const settings = current_settings(state);
    auto const player = ORVANE_TRY_COMMAND(choose_launch_player(state, settings));
    auto const java = choose_java(state, row, settings, *document);
    if (!java)
        return tl::unexpected(java.error());
    auto game = game_settings(row);

    if (player.offline) // A courtesy for the activity page: the launch goes on whether or not it is written.
        state.db.log_activity("info", "launch",
                              fmt::format("launching offline as {}", player.identity.name),
                              "no Microsoft account signed in");

    auto command = ORVANE_TRY_COMMAND(minecraft::build_launch_command({
        .width = game.width,
        .height = game.height,
        .version = *document,
        .java_path = *java,
        .layout = state.layout,
        .game_directory = instance_dir,
        .identity = player.identity,
        .client_id = std::string(auth::oauth_client_id),
        .jvm_args = std::move(game.jvm_args),
        .environment = minecraft::launch_rule_environment(),
        .memory_mb = std::max(game.memory_mb, minecraft::min_instance_memory_mb),
        .demo_user = false,
        .logging_config = present_logging_config(state.layout, *document),
    }));
    // The logs folder is among them: the output log of this run goes there.
    ORVANE_TRY_COMMAND(minecraft::ensure_instance_folders(instance_dir));
    ORVANE_TRY_COMMAND(prepare_game_folders(state, *document, instance_dir));
    auto preview = minecraft::command_preview(command, player.identity.access_token);
    return PreparedLaunch { row.name, instance_dir, std::move(command), std::move(preview),
                            player.identity.access_token };
}

} // namespace orvane::launcher
