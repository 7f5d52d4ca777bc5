// Which versions fit an instance, and the install plan of a project with its required dependencies, resolved
// against an in-memory catalogue that counts its lookups.
#include <orvane/core/error.hpp>
#include <orvane/mods/dependencies.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orvane::mods {
namespace {

// Builds a version with the id "<project>-v1" and one required dependency per name, given by
// project id only. Its loader and game version lists stay empty, so it fits any instance until a
// test fills them.
ModVersion version(std::string project, std::vector<std::string> required = {})
{
    ModVersion v;
    v.id = project + "-v1";
    v.project_id = project;
    v.name = project;
    for (auto& dependency : required)
        v.dependencies.push_back({ std::nullopt, std::move(dependency), std::nullopt, "required" });
    return v;
}

// Projects by id; every lookup is counted.
struct MemoryCatalogue {
    // The transparent comparator lets the fetcher search with a string_view without first building
    // a string.
    std::map<std::string, std::vector<ModVersion>, std::less<>> projects;
    std::map<std::string, int, std::less<>> lookups;

    DependencyFetcher fetcher()
    {
        // The lambda captures this, so the catalogue must outlive the fetcher and stay where it is
        // while the fetcher is in use.
        return [this](std::string_view project, std::optional<std::string_view>) -> Result<std::vector<ModVersion>> {
            // Counted before the outcome is known, so failed and empty lookups count too.
            ++lookups[std::string(project)];
            // A failing lookup differs from an unknown project, which below is a success with an
            // empty list.
            if (project == "broken")
                return fail(core::CoreError::http_status("https://api.modrinth.com/v2/project/broken/version", 500));
            auto const found = projects.find(project);
            if (found == projects.end())
                return std::vector<ModVersion> {};
            return found->second;
        };
    }
};

std::vector<std::string> plan_order(InstallPlan const& plan)
{
    std::vector<std::string> order;
    for (auto const& v : plan.versions)
        order.push_back(v.project_id);
    return order;
}

// The compatibility check returns nothing when a version fits and the reason when it does not, so
// EXPECT_FALSE here means that it fits.
TEST(Compatibility, EmptyListsFitAndLoadersIgnoreCase)
{
    ModVersion v = version("p");
    EXPECT_FALSE(check_mod_compatibility(v, "1.20.1", "fabric"));
    v.game_versions = { "1.19.4", "1.20" };
    v.loaders = { "Fabric" };
    // "Fabric" matches "fabric", so only the game version is named as the reason.
    EXPECT_EQ(check_mod_compatibility(v, "1.20.1", "fabric"),
              "it targets Minecraft 1.19.4, 1.20 and this instance runs 1.20.1");
    v.game_versions = { "1.20.1" };
    EXPECT_FALSE(check_mod_compatibility(v, "1.20.1", "fabric"));
    // With no loader given for the instance, the version's loader list is not held against it.
    EXPECT_FALSE(check_mod_compatibility(v, "1.20.1", std::nullopt));
    v.loaders = { "forge", "neoforge" };
    EXPECT_EQ(check_mod_compatibility(v, "1.20.1", "quilt"), "it is built for forge, neoforge and this instance runs quilt");

    auto fitting = version("p");
    fitting.id = "fits";
    // By now v is built for forge and neoforge, so it is passed over, while the empty lists of
    // fitting suit any instance.
    EXPECT_EQ(first_compatible({ v, fitting }, "1.20.1", "quilt")->id, "fits");
    EXPECT_EQ(retain_compatible({ v, fitting, v }, "1.20.1", "quilt").size(), 1u);

    // Only the exact word "required" is followed.
    ModVersion deps = version("p");
    // Each dependency uses its own type as project id, so the one that remains shows which type
    // was followed.
    for (auto const* type : { "optional", "incompatible", "embedded", "Required", "required" })
        deps.dependencies.push_back({ std::nullopt, std::string(type), std::nullopt, type });
    auto const required = required_dependencies(deps);
    ASSERT_EQ(required.size(), 1u);
    EXPECT_EQ(required[0].project_id, "required");

    EXPECT_EQ(pick_version({ version("a"), fitting }, "fits")->id, "fits");
    // An unknown version id falls back to the first in the list; only an empty list gives nothing.
    EXPECT_EQ(pick_version({ version("a"), fitting }, "absent")->id, "a-v1");
    EXPECT_FALSE(pick_version({}, std::nullopt));
}

TEST(DependencyResolution, SharedDependencyIsLookedUpPerNamingAndPlannedOnceDeepestFirst)
{
    MemoryCatalogue catalogue;
    catalogue.projects["A"] = { version("A", { "C" }) };
    catalogue.projects["B"] = { version("B", { "C" }) };
    catalogue.projects["C"] = { version("C") };
    auto const plan = resolve_dependencies(version("R", { "A", "B" }), catalogue.fetcher());
    ASSERT_TRUE(plan) << plan.error().message();
    // Dependencies come before whatever needs them: R leads to A and A to C, so C is placed first,
    // then A. B needs C again, but C is already planned, so B follows, and R comes last.
    EXPECT_EQ(plan_order(*plan), (std::vector<std::string> { "C", "A", "B", "R" }));
    EXPECT_EQ(catalogue.lookups["C"], 2);
    EXPECT_TRUE(plan->missing.empty());
}

TEST(DependencyResolution, MissingNamesAreListedOnceInOrderAndTheRestIsPlanned)
{
    MemoryCatalogue catalogue;
    // R also exists in the catalogue, so its absence from the missing list and its single place in
    // the plan come from the visited check.
    catalogue.projects["A"] = { version("A", { "gone-2", "R" }) };
    catalogue.projects["R"] = { version("R") };
    auto const plan = resolve_dependencies(version("R", { "gone-1", "A", "gone-1" }), catalogue.fetcher());
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan->missing, (std::vector<std::string> { "gone-1", "gone-2" }));
    // A dependency back on the requested project is dropped as already visited.
    EXPECT_EQ(plan_order(*plan), (std::vector<std::string> { "A", "R" }));
}

TEST(DependencyResolution, ChainsDeeperThanThirtyTwoLevelsAreRefused)
{
    // Builds L1 to L<levels>, each requiring the next and the last requiring nothing.
    auto chain = [](int levels) {
        MemoryCatalogue catalogue;
        for (int level = 1; level <= levels; ++level) {
            auto const name = "L" + std::to_string(level);
            catalogue.projects[name] = { level < levels ? version(name, { "L" + std::to_string(level + 1) })
                                                        : version(name) };
        }
        return catalogue;
    };
    auto at_limit = chain(32);
    auto const planned = resolve_dependencies(version("R", { "L1" }), at_limit.fetcher());
    ASSERT_TRUE(planned) << planned.error().message();
    // The 32 levels plus R itself make 33 versions, with the deepest, L32, in front.
    EXPECT_EQ(planned->versions.size(), 33u);
    EXPECT_EQ(planned->versions.front().project_id, "L32");

    // One level more fails the whole resolution; no shortened plan is returned.
    auto too_deep = chain(33);
    auto const refused = resolve_dependencies(version("R", { "L1" }), too_deep.fetcher());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              core::CoreError::invalid_input("dependency chain is deeper than 32 levels; refusing to continue"));

    // A cycle below the limit ends as a visited project; one reaching past it ends with the depth message.
    MemoryCatalogue cycle;
    cycle.projects["X"] = { version("X", { "Y" }) };
    cycle.projects["Y"] = { version("Y", { "X" }) };
    auto const cyclic = resolve_dependencies(version("R", { "X" }), cycle.fetcher());
    ASSERT_TRUE(cyclic);
    // Y's dependency back on X is already visited, so Y is finished first, then X, then R.
    EXPECT_EQ(plan_order(*cyclic), (std::vector<std::string> { "Y", "X", "R" }));
}

TEST(DependencyResolution, ALookupFailureEndsTheResolution)
{
    MemoryCatalogue catalogue;
    auto const plan = resolve_dependencies(version("R", { "broken" }), catalogue.fetcher());
    ASSERT_FALSE(plan);
    // The status of the failed lookup reaches the caller, and the project is not merely listed as
    // missing.
    EXPECT_EQ(plan.error().status(), 500);
}

} // namespace
} // namespace orvane::mods
