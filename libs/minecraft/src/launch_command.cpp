/*
 * Turns a launch context into the full argument list for starting the game: Java path, heap sizes,
 * JVM arguments, main class, then game arguments. One rule environment decides which libraries and
 * conditional arguments apply, and one placeholder map fills both the version's arguments and
 * those of the context. The class path is computed before that map because it is one of its
 * values. A step that fails ends the build with its error, so no partial command is returned.
 */
#include <orvane/minecraft/launch_command.hpp>

#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/asset_layout.hpp>
#include <orvane/minecraft/jvm_args.hpp>
#include <orvane/minecraft/library_paths.hpp>
#include <orvane/minecraft/placeholders.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

namespace orvane::minecraft {

namespace {

namespace fs = std::filesystem;

// Joins the class path and is also the value of ${classpath_separator}, so arguments that build
// their own path agree with it.
constexpr std::string_view classpath_separator = ":";

std::string path_text(fs::path const& path)
{
    return core::utf8_lossy(path.string());
}

// Half the maximum heap, within 256..4096 MiB: enough to start without growing at once, never a huge reserve.
std::uint32_t initial_heap_mb(std::uint32_t memory_mb)
{
    // For example, 2048 gives 1024, 400 gives 256 instead of 200, and 16384 gives 4096 instead of
    // 8192.
    return std::clamp<std::uint32_t>(memory_mb / 2, 256, 4096);
}

// Works on a copy, so the context keeps its own features. The resolution feature needs both width
// and height, the same condition under which placeholder_values defines the two resolution values;
// change them together, or an enabled argument would lack its value.
RuleEnvironment launch_environment(LaunchContext const& context)
{
    auto environment = context.environment;
    if (context.width && context.height)
        environment.features["has_custom_resolution"] = true;
    environment.features["is_demo_user"] = context.demo_user;
    return environment;
}

// The JVM searches the class path in order, so libraries keep the order of the version data and a
// repeated path keeps its first position. The version's own jar comes last, after all libraries.
Result<std::vector<std::string>> classpath_entries(LaunchContext const& context, RuleEnvironment const& environment)
{
    std::vector<std::string> entries;
    std::set<std::string, std::less<>> seen;
    auto const libraries = context.layout.libraries_dir();
    for (auto const& library : context.version.libraries) {
        if (!rules_allow(library.rules, environment))
            continue;
        auto const jar = path_text(ORVANE_TRY(library_file(library, libraries)));
        if (seen.insert(jar).second)
            entries.push_back(jar);
    }
    entries.push_back(path_text(ORVANE_TRY(version_jar_path(context.layout, context.version.id))));
    return entries;
}

std::string join(std::vector<std::string> const& parts, std::string_view separator)
{
    std::string joined;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            joined += separator;
        joined += parts[index];
    }
    return joined;
}

// The id of the asset index wins over the plain assets name; "legacy" is used only when the
// version has neither.
std::string asset_index_name(VersionJson const& version)
{
    if (version.asset_index)
        return version.asset_index->id;
    return version.assets.value_or("legacy");
}

// The class path is taken by value and moved into the map, so the caller's own string stays usable
// for the -cp fallback.
Result<PlaceholderMap> placeholder_values(LaunchContext const& context, std::string classpath)
{
    auto const& identity = context.identity;
    auto const assets = context.layout.assets_dir();
    PlaceholderMap values {
        { "auth_player_name", identity.name },
        { "auth_uuid", identity.uuid },
        { "auth_access_token", identity.access_token },
        { "auth_session", "token:" + identity.access_token },
        { "user_type", identity.user_type },
        { "version_name", context.version.id },
        { "version_type", context.version.type.value_or("release") },
        { "game_directory", path_text(context.game_directory) },
        { "assets_root", path_text(assets) },
        { "game_assets", path_text(legacy_assets_dir(context.layout)) },
        { "assets_index_name", asset_index_name(context.version) },
        { "natives_directory", path_text(ORVANE_TRY(natives_dir(context.layout, context.version.id))) },
        { "library_directory", path_text(context.layout.libraries_dir()) },
        { "classpath", std::move(classpath) },
        { "classpath_separator", std::string(classpath_separator) },
        { "launcher_name", std::string(launcher_name) },
        { "launcher_version", std::string(launcher_version) },
        { "clientid", context.client_id },
        { "user_properties", "{}" },
        { "auth_xuid", identity.xuid.value_or("") },
    };
    if (context.width && context.height) {
        values.emplace("resolution_width", std::to_string(*context.width));
        values.emplace("resolution_height", std::to_string(*context.height));
    }
    return values;
}

// Plain arguments are taken; a conditional one adds its value (one text or a list) only when its rules allow.
std::vector<std::string> evaluate_arguments(std::vector<LaunchArg> const& arguments, RuleEnvironment const& environment)
{
    std::vector<std::string> out;
    for (auto const& argument : arguments) {
        if (auto const* plain = std::get_if<std::string>(&argument)) {
            out.push_back(*plain);
            continue;
        }
        auto const& conditional = std::get<Conditional>(argument);
        // A refused rule drops the whole value, so a list is added complete or not at all.
        if (!rules_allow(conditional.rules, environment))
            continue;
        if (auto const* one = std::get_if<std::string>(&conditional.value))
            out.push_back(*one);
        else
            std::ranges::copy(std::get<std::vector<std::string>>(conditional.value), std::back_inserter(out));
    }
    return out;
}

// Splits by code point, so Unicode white space separates as well as ASCII. Runs of white space
// give no empty pieces: "--a   b" yields "--a" and "b". Bytes that do not decode are kept
// unchanged in the current piece.
std::vector<std::string> split_at_whitespace(std::string_view text)
{
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        bool valid = false;
        auto const code_point = core::decode_utf8(text, at, length, valid);
        if (valid && core::is_unicode_whitespace(code_point)) {
            // The exchange hands over the finished piece and leaves the buffer empty for the next
            // one.
            if (!current.empty())
                pieces.push_back(std::exchange(current, {}));
        } else {
            current.append(text.substr(at, length));
        }
        at += length;
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

// Gives an argument only when the context has a config file and the version has a non-empty client
// argument. It is filled from its own one-entry map, so ${path} has a value here but not among the
// general placeholders.
std::optional<std::string> logging_argument(LaunchContext const& context)
{
    auto const& logging = context.version.logging;
    if (!context.logging_config || !logging || !logging->client || logging->client->argument.empty())
        return std::nullopt;
    return substitute_placeholders(logging->client->argument,
                                   PlaceholderMap { { "path", path_text(*context.logging_config) } });
}

bool names_classpath(std::string const& argument)
{
    return argument == "-cp" || argument == "-classpath" || argument.starts_with("-cp=");
}

} // namespace

Result<std::vector<std::string>> build_launch_command(LaunchContext const& context)
{
    // Comes first, so a refused argument ends the build before any path is worked out.
    ORVANE_TRY(filter_jvm_args(context.jvm_args));
    auto const environment = launch_environment(context);
    auto const classpath = join(ORVANE_TRY(classpath_entries(context, environment)), classpath_separator);
    auto const values = ORVANE_TRY(placeholder_values(context, classpath));
    auto const fill = [&values](std::string const& argument) { return substitute_placeholders(argument, values); };

    // With memory_mb at 4096 this gives -Xmx4096M and -Xms2048M.
    std::vector<std::string> command { context.java_path, fmt::format("-Xmx{}M", context.memory_mb),
        fmt::format("-Xms{}M", initial_heap_mb(context.memory_mb)) };
    auto const& arguments = context.version.arguments;
    auto jvm = arguments ? evaluate_arguments(arguments->jvm, environment) : std::vector<std::string> {};
    // Empty both when the version has no argument lists and when its rules excluded every JVM
    // argument. The defaults still contain placeholders, so they must be set before the transform
    // below.
    if (jvm.empty())
        jvm = { "-Djava.library.path=${natives_directory}", "-cp", "${classpath}" };
    std::ranges::transform(jvm, std::back_inserter(command), fill);
    if (auto logging = logging_argument(context))
        command.push_back(std::move(*logging));
    // Adds the class path when the version's arguments did not. The context's arguments come later
    // and need no look here, because filter_jvm_args has already refused -cp and -classpath in
    // them.
    if (std::ranges::none_of(command, names_classpath)) {
        command.emplace_back("-cp");
        command.push_back(classpath);
    }
    // Placed after the heap sizes above: HotSpot uses the last of several equal heap options, so
    // an -Xmx given here overrides the computed one.
    std::ranges::transform(context.jvm_args, std::back_inserter(command), fill);

    if (context.version.main_class.empty())
        return fail(core::CoreError::invalid_input(fmt::format("version {} has no main class", context.version.id)));
    // Java passes everything after the main class to the program, so all JVM options must be in
    // the command by now.
    command.push_back(context.version.main_class);

    // The test looks at the list before its rules are applied, so a list whose rules exclude
    // everything does not fall back to the older single string. That string is split before
    // placeholders are filled, which keeps a game directory containing spaces in one argument.
    auto const game = arguments && !arguments->game.empty()
        ? evaluate_arguments(arguments->game, environment)
        : split_at_whitespace(context.version.minecraft_arguments.value_or(""));
    std::ranges::transform(game, std::back_inserter(command), fill);
    return command;
}

} // namespace orvane::minecraft
