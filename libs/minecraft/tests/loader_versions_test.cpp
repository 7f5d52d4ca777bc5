/*
 * Checks the path from a repository's version list to the id of an installed version. Versions are
 * scanned out of Maven metadata, filtered by game version and sorted by their number parts, newest
 * first. Ids are then built from the loader, the game version and the chosen build. The inputs are
 * literals, so the tests need no network or disk and can run in any order.
 */
#include <orvane/minecraft/loader_versions.hpp>

#include <gtest/gtest.h>

using namespace orvane::minecraft;
using Builds = std::vector<std::string>;

TEST(LoaderVersions, StableMeansNoPreReleaseWordInAnyCase)
{
    EXPECT_TRUE(is_stable_version("0.26.0"));
    EXPECT_FALSE(is_stable_version("0.26.0-beta.3"));
    EXPECT_FALSE(is_stable_version("1.0.0-RC1"));
    EXPECT_FALSE(is_stable_version("0.1-Alpha"));
    EXPECT_FALSE(is_stable_version("1.0+source")); // "rc" inside a word counts too.
}

TEST(LoaderVersions, NumberPartsSkipRunsTooLargeForSixtyFourBits)
{
    EXPECT_EQ(version_number_parts("1.20.1-47.2.0"), (std::vector<std::uint64_t> { 1, 20, 1, 47, 2, 0 }));
    EXPECT_EQ(version_number_parts("20.4.80-beta"), (std::vector<std::uint64_t> { 20, 4, 80 }));
    // Twenty nines exceed the 64-bit maximum, so that run is dropped, not clamped, and 1 and 2
    // become neighbours. The maximum itself, in the next check, still reads.
    EXPECT_EQ(version_number_parts("1.99999999999999999999.2"), (std::vector<std::uint64_t> { 1, 2 }));
    EXPECT_EQ(version_number_parts("18446744073709551615"), (std::vector<std::uint64_t> { 18446744073709551615u }));
}

TEST(LoaderVersions, ForgeBuildsOfOneVersionNewestFirst)
{
    Builds const builds { "1.20.1-47.2.0", "1.20.1-47.10.0", "1.20.1-47.2.1", "1.19.2-43.3.0" };
    // Parts compare as numbers, so 47.10.0 ranks above 47.2.1, which plain text order would
    // reverse. The game version and its hyphen are cut from each result.
    EXPECT_EQ(forge_builds_for(builds, "1.20.1"), (Builds { "47.10.0", "47.2.1", "47.2.0" }));
    // Equal number parts keep the document's order; a longer list of parts is newer.
    EXPECT_EQ(forge_builds_for({ "1.20.1-47.02.0", "1.20.1-47.2.0", "1.20.1-47.2.0.0" }, "1.20.1"),
              (Builds { "47.2.0.0", "47.02.0", "47.2.0" }));
}

TEST(LoaderVersions, NeoForgeBuildsMatchTheGamesMinorAndPatch)
{
    Builds const builds { "20.4.80", "20.4.80-beta", "20.4.237", "20.4.5+hotfix", "20.40.1", "21.0.3", "21.0.4-SNAPSHOT" };
    // Game 1.20.4 selects builds starting with 20.4, which must end at a dot: 20.40.1 is no match.
    // Builds with a -beta, +hotfix or -SNAPSHOT suffix are left out.
    EXPECT_EQ(neoforge_builds_for(builds, "1.20.4"), (Builds { "20.4.237", "20.4.80" }));
    // A game version without a patch number counts as patch 0, so 1.21 selects 21.0.
    EXPECT_EQ(neoforge_builds_for(builds, "1.21"), (Builds { "21.0.3" }));
    // For 1.20.1 the builds are named the way Forge names them, and here the game prefix stays in
    // the result. A bare 47.1.200 is not taken.
    EXPECT_EQ(neoforge_builds_for({ "1.20.1-47.1.106", "1.20.1-47.1.7", "47.1.200" }, "1.20.1"),
              (Builds { "1.20.1-47.1.106", "1.20.1-47.1.7" }));
}

TEST(LoaderVersions, MavenScanReadsOnlyClosedVersionElements)
{
    // The text breaks off inside its last version element, as a cut-off download would. That
    // element is skipped, as is the empty one, and spaces around a version are trimmed.
    constexpr std::string_view document = R"(<metadata><versioning><latest>9</latest><release>9</release>
<versions><version> 1.20.1-47.2.0 </version><version></version><version>1.20.1-47.2.1</version>
<version>1.20.1-47.3.0)";
    EXPECT_EQ(scan_maven_versions(document), (Builds { "1.20.1-47.2.0", "1.20.1-47.2.1" }));
    EXPECT_TRUE(scan_maven_versions("<metadata/>").empty());
}

TEST(LoaderVersions, MetadataPathsAndVersionIds)
{
    EXPECT_EQ(maven_metadata_path(Loader::Forge, "1.20.1").value(), "/net/minecraftforge/forge/maven-metadata.xml");
    // NeoForge for 1.20.1 is listed under the artifact name forge, and for 1.20.4 under neoforge.
    EXPECT_EQ(maven_metadata_path(Loader::NeoForge, "1.20.1").value(), "/net/neoforged/forge/maven-metadata.xml");
    EXPECT_EQ(maven_metadata_path(Loader::NeoForge, "1.20.4").value(), "/net/neoforged/neoforge/maven-metadata.xml");
    EXPECT_EQ(maven_metadata_path(Loader::Quilt, "1.20.4").error().message(),
              "invalid input: Quilt has no installer versions to list");

    EXPECT_EQ(loader_version_id(Loader::Quilt, "1.21", "0.26.0"), "quilt-loader-0.26.0-1.21");
    EXPECT_EQ(loader_version_id(Loader::Fabric, "1.20.4", "0.15.11"), "fabric-loader-0.15.11-1.20.4");
    // The build may arrive with spaces and the game prefix; both are removed first, or the id
    // would name the game version twice.
    EXPECT_EQ(forge_version_id(Loader::Forge, "1.20.1", " 1.20.1-47.2.0 "), "1.20.1-forge-47.2.0");
    EXPECT_EQ(forge_version_id(Loader::NeoForge, "1.20.4", "20.4.80"), "1.20.4-neoforge-20.4.80");
    EXPECT_EQ(forge_version_id(Loader::NeoForge, "1.20.1", "1.20.1-47.1.106"), "1.20.1-neoforge-47.1.106");

    // Without a loader version, or for Vanilla even with one, the id is the plain game version.
    EXPECT_EQ(installed_version_id(Loader::Fabric, "1.20.4", std::nullopt), "1.20.4");
    EXPECT_EQ(installed_version_id(Loader::Vanilla, "1.20.4", "0.15.11"), "1.20.4");
    EXPECT_EQ(installed_version_id(Loader::Forge, "1.20.1", "47.2.0"), "1.20.1-forge-47.2.0");
}
