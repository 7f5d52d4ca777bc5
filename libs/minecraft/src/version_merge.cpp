#include <orvane/minecraft/version_merge.hpp>

#include <fmt/format.h>

#include <set>
#include <vector>

namespace orvane::minecraft {

namespace {

std::vector<std::string_view> split_colons(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto const colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            return parts;
        text.remove_prefix(colon + 1);
    }
}

std::vector<LaunchArg> joined(std::vector<LaunchArg> first, std::vector<LaunchArg> const& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

std::string library_key(std::string_view name)
{
    auto const parts = split_colons(name);
    if (parts.size() >= 4)
        return fmt::format("{}:{}:{}", parts[0], parts[1], parts[3]);
    if (parts.size() >= 2)
        return fmt::format("{}:{}", parts[0], parts[1]);
    return std::string(name);
}

VersionJson merge_inherited_version(VersionJson const& parent, VersionJson const& child)
{
    VersionJson merged = child;
    if (merged.main_class.empty())
        merged.main_class = parent.main_class;
    if (!merged.type)
        merged.type = parent.type;
    if (!merged.asset_index)
        merged.asset_index = parent.asset_index;
    if (!merged.assets)
        merged.assets = parent.assets;
    if (!merged.java_version)
        merged.java_version = parent.java_version;
    merged.downloads = parent.downloads;
    merged.logging = parent.logging;
    // A legacy loader's profile carries the whole argument string (its --tweakClass among it): the parent's would
    // start plain vanilla.
    if (!merged.minecraft_arguments)
        merged.minecraft_arguments = parent.minecraft_arguments;
    merged.inherits_from.reset();

    Arguments const none;
    auto const& parent_arguments = parent.arguments ? *parent.arguments : none;
    auto const& child_arguments = child.arguments ? *child.arguments : none;
    merged.arguments = Arguments { joined(parent_arguments.game, child_arguments.game),
        joined(parent_arguments.jvm, child_arguments.jvm) };

    // The profile pins its own versions of shared libraries (asm, for one): its copy wins over vanilla's. Only the
    // profile's keys leave a parent entry out: vanilla lists one library under one key more than once (the jar,
    // then again with its Linux natives; one copy for macOS and one for the rest), and each of those is needed.
    std::set<std::string, std::less<>> pinned;
    for (auto const& library : child.libraries)
        pinned.insert(library_key(library.name));
    for (auto const& library : parent.libraries) {
        if (!pinned.contains(library_key(library.name)))
            merged.libraries.push_back(library);
    }
    return merged;
}

} // namespace orvane::minecraft
