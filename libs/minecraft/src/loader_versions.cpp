/*
 * Turns the text of a Maven listing into the loader builds that fit one game version, newest
 * first, and forms the ids that installed versions go by. maven_metadata_path says where a listing
 * is found, scan_maven_versions pulls the builds out of its text, and forge_builds_for or
 * neoforge_builds_for then filters them by a prefix made from the game version and sorts them.
 * Nothing here does I/O or keeps state between calls.
 */
#include "ascii_case.hpp"

#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/loader_versions.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace orvane::minecraft {

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words)
{
    // A case-sensitive substring search without word boundaries, so callers pass text already
    // lowered and words in lower case.
    return std::any_of(words.begin(), words.end(),
                       [text](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// "1.20.4" gives "20.4.", "1.21" gives "21.0.": NeoForge numbers its builds by the game's minor and patch.
std::string neoforge_prefix(std::string_view mc_version)
{
    // Builds for this one game version carry the full version and a dash in front, the shape
    // forge_builds_for also looks for.
    if (mc_version == "1.20.1")
        return "1.20.1-";
    auto rest = mc_version;
    // Only a leading "1." is dropped; any other version keeps its first number, so "26.1" gives
    // "26.1.".
    if (rest.size() >= 2 && rest.starts_with("1."))
        rest.remove_prefix(2);
    auto const first_dot = rest.find('.');
    if (first_dot == std::string_view::npos)
        return fmt::format("{}.0.", rest);
    auto const major = rest.substr(0, first_dot);
    auto const after = rest.substr(first_dot + 1);
    // Without another dot, find gives npos and substr keeps everything that is left. The closing
    // dot of the result matters: "21.1." does not match a build such as "21.10.5".
    return fmt::format("{}.{}.", major, after.substr(0, after.find('.')));
}

} // namespace

bool is_stable_version(std::string_view version)
{
    return !contains_any(lower_ascii(version), { "beta", "alpha", "rc" });
}

// Anything that is not a digit separates numbers and is otherwise ignored: "47.2.0-beta3" gives
// 47, 2, 0, 3, and text without digits gives an empty list.
std::vector<std::uint64_t> version_number_parts(std::string_view version)
{
    std::vector<std::uint64_t> parts;
    std::size_t at = 0;
    while (at < version.size()) {
        if (version[at] < '0' || version[at] > '9') {
            ++at;
            continue;
        }
        std::uint64_t value = 0;
        bool overflow = false;
        for (; at < version.size() && version[at] >= '0' && version[at] <= '9'; ++at) {
            auto const digit = static_cast<std::uint64_t>(version[at] - '0');
            // Tested before the multiplication, because unsigned arithmetic would wrap without a
            // sign of it. Once set, the flag stays set while the remaining digits of the run are
            // consumed.
            overflow = overflow || value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10;
            value = value * 10 + digit;
        }
        // A number too large for 64 bits is left out whole, so the list becomes one shorter.
        if (!overflow)
            parts.push_back(value);
    }
    return parts;
}

void sort_newest_first(std::vector<std::string>& builds)
{
    // Swapping a and b gives descending order, and comparing numbers puts "47.10.0" ahead of
    // "47.9.3". Builds with equal number lists keep the order they came in, since the sort is
    // stable.
    std::stable_sort(builds.begin(), builds.end(), [](std::string const& a, std::string const& b) {
        // Lexicographic comparison of the number lists: a longer list wins over its own prefix.
        return version_number_parts(b) < version_number_parts(a);
    });
}

// A literal tag search, not an XML parse: "<versions>" does not match because the bracket must
// follow directly. Document order and duplicates are kept, and a tag that is never closed ends the
// scan with the builds found so far.
std::vector<std::string> scan_maven_versions(std::string_view document)
{
    constexpr std::string_view open_tag = "<version>";
    constexpr std::string_view close_tag = "</version>";
    std::vector<std::string> builds;
    std::size_t at = 0;
    while (true) {
        auto const open = document.find(open_tag, at);
        if (open == std::string_view::npos)
            break;
        auto const start = open + open_tag.size();
        auto const close = document.find(close_tag, start);
        if (close == std::string_view::npos)
            break;
        auto const build = core::trim_unicode_whitespace(document.substr(start, close - start));
        if (!build.empty())
            builds.emplace_back(build);
        at = close + close_tag.size();
    }
    return builds;
}

// The dash keeps "1.20" from taking builds of "1.20.1". The prefix is cut off, so "1.20.1-47.2.0"
// is returned as "47.2.0"; forge_version_id accepts either form.
std::vector<std::string> forge_builds_for(std::vector<std::string> const& builds, std::string_view mc_version)
{
    auto const prefix = fmt::format("{}-", mc_version);
    std::vector<std::string> kept;
    for (auto const& build : builds) {
        if (build.starts_with(prefix))
            kept.push_back(build.substr(prefix.size()));
    }
    sort_newest_first(kept);
    return kept;
}

// Unlike the Forge list, the kept builds retain their full text, prefix included. Builds with a
// '+' or a pre-release word are dropped, so the result may be empty.
std::vector<std::string> neoforge_builds_for(std::vector<std::string> const& builds, std::string_view mc_version)
{
    auto const prefix = neoforge_prefix(mc_version);
    std::vector<std::string> kept;
    for (auto const& build : builds) {
        if (build.starts_with(prefix) && build.find('+') == std::string::npos
            && !contains_any(lower_ascii(build), { "alpha", "beta", "snapshot" }))
            kept.push_back(build);
    }
    sort_newest_first(kept);
    return kept;
}

Result<std::string> maven_metadata_path(Loader loader, std::string_view mc_version)
{
    switch (loader) {
    case Loader::Forge:
        return std::string("/net/minecraftforge/forge/maven-metadata.xml");
    case Loader::NeoForge:
        // The same exception as in neoforge_prefix: this game version has its own listing, and the
        // two must agree or the filter finds nothing.
        if (mc_version == "1.20.1")
            return std::string("/net/neoforged/forge/maven-metadata.xml");
        return std::string("/net/neoforged/neoforge/maven-metadata.xml");
    case Loader::Vanilla:
    case Loader::Fabric:
    case Loader::Quilt:
        break;
    }
    return fail(core::CoreError::invalid_input(
        fmt::format("{} has no installer versions to list", loader_display_name(loader))));
}

// Takes the build with or without its game version: "47.2.0" and "1.20.1-47.2.0" both give
// "1.20.1-forge-47.2.0" for Forge.
std::string forge_version_id(Loader loader, std::string_view mc_version, std::string_view loader_version)
{
    auto build = core::trim_unicode_whitespace(loader_version);
    auto const prefix = fmt::format("{}-", mc_version);
    if (build.starts_with(prefix))
        build.remove_prefix(prefix.size());
    return fmt::format("{}-{}-{}", mc_version, loader == Loader::NeoForge ? "neoforge" : "forge", build);
}

// Here the game version comes last, after the loader version. fetch_loader_profile compares a
// downloaded document's id with this text, so a change of format makes it refuse the profile.
std::string loader_version_id(Loader loader, std::string_view mc_version, std::string_view loader_version)
{
    if (loader == Loader::Fabric || loader == Loader::Quilt)
        return fmt::format("{}-loader-{}-{}", loader_name(loader), loader_version, mc_version);
    return forge_version_id(loader, mc_version, loader_version);
}

// Falls back to the bare game version when no loader version is given; for Vanilla a given one is
// ignored.
std::string installed_version_id(Loader loader, std::string_view mc_version,
                                 std::optional<std::string> const& loader_version)
{
    if (loader != Loader::Vanilla && loader_version)
        return loader_version_id(loader, mc_version, *loader_version);
    return std::string(mc_version);
}

} // namespace orvane::minecraft
