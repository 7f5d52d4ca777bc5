// Which catalogue versions fit an instance, and the plan of a mod install: the requested version and its required
// dependencies (and theirs), breadth first, at most 32 levels deep, deepest first.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/mods/catalogue.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::mods {

// Deeper chains are refused before anything is downloaded.
inline constexpr std::size_t max_dependency_depth = 32;

// None when the version fits, else why not: its game versions lack `game_version` (an empty list fits all), or
// its loaders (ASCII letters without case; an empty list fits all) lack the filter. Pure.
[[nodiscard]] std::optional<std::string> check_mod_compatibility(ModVersion const& version,
                                                                 std::string_view game_version,
                                                                 std::optional<std::string_view> loader);
[[nodiscard]] std::optional<ModVersion> first_compatible(std::vector<ModVersion> const& versions,
                                                         std::string_view game_version,
                                                         std::optional<std::string_view> loader);
[[nodiscard]] std::vector<ModVersion> retain_compatible(std::vector<ModVersion> versions, std::string_view game_version,
                                                        std::optional<std::string_view> loader);

// The dependencies whose type is exactly "required", in list order.
[[nodiscard]] std::vector<Dependency> required_dependencies(ModVersion const& version);

// The version with the wanted id, else the first of the list (the catalogue's order decides); none when empty.
[[nodiscard]] std::optional<ModVersion> pick_version(std::vector<ModVersion> const& versions,
                                                     std::optional<std::string_view> wanted);

// The fitting candidates of one dependency: (project id, possibly empty; pinned version id).
using DependencyFetcher
    = std::function<Result<std::vector<ModVersion>>(std::string_view project_id, std::optional<std::string_view> version_id)>;

// The catalogue behind a DependencyFetcher: the pinned version alone when it fits, else the project's versions for
// the filters, narrowed to those that fit. Blocks on the network.
[[nodiscard]] DependencyFetcher dependency_fetcher(net::HttpClient client, std::string api_base,
                                                   std::string game_version, std::optional<std::string> loader);

struct InstallPlan {
    std::vector<ModVersion> versions; // Deepest first; the requested version last.
    std::vector<std::string> missing; // Dependencies with no fitting version, each once, in the order first met.
};

// Breadth-first resolution. A version is keyed by its project id (its id without one); only the first taken
// entry of a key enters the plan, though every naming is looked up. InvalidInput "dependency chain is deeper than
// 32 levels; refusing to continue"; the fetcher's error ends it too. Blocks as the fetcher does.
[[nodiscard]] Result<InstallPlan> resolve_dependencies(ModVersion const& requested, DependencyFetcher const& fetch);

} // namespace orvane::mods
