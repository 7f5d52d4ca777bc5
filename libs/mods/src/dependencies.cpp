/*
 * Works out which versions go along with a requested one. resolve_dependencies walks the required
 * dependencies breadth first and asks a DependencyFetcher for candidates; dependency_fetcher makes
 * one that queries the catalogue and keeps what suits the instance. check_mod_compatibility is the
 * one rule behind first_compatible and retain_compatible. The resolver itself does not apply it,
 * neither to the requested version nor to the candidates, so that has to happen before the call or
 * in the fetcher.
 */
#include <orvane/mods/dependencies.hpp>

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/error.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <map>

namespace orvane::mods {

// Returns the reason against the version, so an empty result means that it fits. An empty list in
// the version sets no restriction, and neither does an absent loader. Game versions must be equal
// as text ("1.20" does not cover "1.20.1"), while loaders match in any ASCII case.
std::optional<std::string> check_mod_compatibility(ModVersion const& version, std::string_view game_version,
                                                   std::optional<std::string_view> loader)
{
    if (!version.game_versions.empty() && std::ranges::find(version.game_versions, game_version) == version.game_versions.end())
        return fmt::format("it targets Minecraft {} and this instance runs {}", fmt::join(version.game_versions, ", "),
                           game_version);
    if (loader && !version.loaders.empty()
        && std::ranges::none_of(version.loaders,
                                [&](std::string const& name) { return core::equals_ignoring_ascii_case(name, *loader); }))
        return fmt::format("it is built for {} and this instance runs {}", fmt::join(version.loaders, ", "), *loader);
    return std::nullopt;
}

// The first fit in list order wins, so the caller's sorting decides which one that is.
std::optional<ModVersion> first_compatible(std::vector<ModVersion> const& versions, std::string_view game_version,
                                           std::optional<std::string_view> loader)
{
    for (auto const& version : versions) {
        if (!check_mod_compatibility(version, game_version, loader))
            return version;
    }
    return std::nullopt;
}

std::vector<ModVersion> retain_compatible(std::vector<ModVersion> versions, std::string_view game_version,
                                          std::optional<std::string_view> loader)
{
    // erase_if keeps the order of what remains, and pick_version depends on it when it takes the
    // front.
    std::erase_if(versions, [&](ModVersion const& version) {
        return check_mod_compatibility(version, game_version, loader).has_value();
    });
    return versions;
}

// Only the exact type "required" counts; dependencies of other types are neither followed nor
// reported as missing.
std::vector<Dependency> required_dependencies(ModVersion const& version)
{
    std::vector<Dependency> required;
    std::ranges::copy_if(version.dependencies, std::back_inserter(required),
                         [](Dependency const& dependency) { return dependency.dependency_type == "required"; });
    return required;
}

// A wanted id that is not in the list is no failure: the front is taken instead. The result is
// empty only for an empty list.
std::optional<ModVersion> pick_version(std::vector<ModVersion> const& versions, std::optional<std::string_view> wanted)
{
    if (wanted) {
        auto const found = std::ranges::find_if(versions, [&](ModVersion const& version) { return version.id == *wanted; });
        if (found != versions.end())
            return *found;
    }
    if (versions.empty())
        return std::nullopt;
    return versions.front();
}

// The closure holds its own client object and texts, so the fetcher does not refer to this
// function's arguments.
DependencyFetcher dependency_fetcher(net::HttpClient client, std::string api_base, std::string game_version,
                                     std::optional<std::string> loader)
{
    return [client = std::move(client), api_base = std::move(api_base), game_version = std::move(game_version),
            loader = std::move(loader)](std::string_view project_id,
                                        std::optional<std::string_view> version_id) -> Result<std::vector<ModVersion>> {
        // A view of the closure's own loader, made anew for each call.
        std::optional<std::string_view> const filter = loader ? std::optional<std::string_view>(*loader) : std::nullopt;
        if (version_id) {
            auto version = ORVANE_TRY(fetch_version(client, api_base, *version_id));
            // A pinned version that does not suit the instance turns into an empty list, not an
            // error, so the resolver lists it as missing.
            return retain_compatible({ std::move(version) }, game_version, filter);
        }
        auto versions = ORVANE_TRY(fetch_project_versions(client, api_base, project_id, filter, game_version));
        // The request already carried both filters; this applies the local rule to what came back.
        return retain_compatible(std::move(versions), game_version, filter);
    };
}

// The plan holds the requested version and what it pulls in, with unresolved names in `missing`. A
// failed fetch or a chain past the depth limit fails the whole call.
Result<InstallPlan> resolve_dependencies(ModVersion const& requested, DependencyFetcher const& fetch)
{
    struct Entry {
        ModVersion version;
        std::size_t depth = 0;
    };
    std::deque<Entry> queue { { requested, 0 } };
    std::map<std::string, std::size_t, std::less<>> visited;
    std::vector<Entry> taken;
    InstallPlan plan;

    while (!queue.empty()) {
        auto entry = std::move(queue.front());
        queue.pop_front();
        // Checked before the visited map: a cycle through a deep chain still ends here rather than looping.
        if (entry.depth > max_dependency_depth)
            return fail(core::CoreError::invalid_input("dependency chain is deeper than 32 levels; refusing to continue"));
        // Each project is taken once, in the version reached first; later ones are skipped, which
        // also ends cycles. A version without a project id goes by its own id.
        auto const key = entry.version.project_id.empty() ? entry.version.id : entry.version.project_id;
        if (visited.contains(key))
            continue;
        visited.emplace(key, entry.depth);

        for (auto const& dependency : required_dependencies(entry.version)) {
            // Used for the missing list only. A dependency with neither id cannot be looked up and
            // is passed over.
            auto const name = dependency.project_id ? dependency.project_id : dependency.version_id;
            if (!name)
                continue;
            std::optional<std::string_view> const pinned
                = dependency.version_id ? std::optional<std::string_view>(*dependency.version_id) : std::nullopt;
            // The project id is "" when only a version is pinned, so a fetcher has to look at the
            // version id first. An empty answer is not an error here.
            auto const candidates = ORVANE_TRY(fetch(dependency.project_id.value_or(""), pinned));
            if (auto picked = pick_version(candidates, pinned)) {
                queue.push_back({ std::move(*picked), entry.depth + 1 });
            } else if (std::ranges::find(plan.missing, *name) == plan.missing.end()) {
                plan.missing.push_back(*name);
            }
        }
        taken.push_back(std::move(entry));
    }

    // Deepest first; entries of equal depth stay in the order they were found. The requested
    // version is the only one at depth 0 and so comes last.
    std::ranges::stable_sort(taken, std::greater<> {}, &Entry::depth);
    for (auto& entry : taken)
        plan.versions.push_back(std::move(entry.version));
    return plan;
}

} // namespace orvane::mods
