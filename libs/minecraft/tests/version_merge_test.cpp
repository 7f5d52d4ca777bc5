/*
 * Checks how a loader profile is laid over the version it inherits from. The tests build or parse
 * a parent and a child, merge them, and look at which side each member came from: single values
 * come from the child if it has them, argument lists are joined, and libraries are matched by a
 * key without the version. One test goes on to select natives from the merged record, because a
 * parent entry lost in the merge shows up there as a missing file.
 */
#include <orvane/minecraft/version_merge.hpp>

#include <orvane/minecraft/download_plan.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane::minecraft;

namespace {

// Sets only the name, which is all that the library key is made from.
Library named(std::string name)
{
    Library library;
    library.name = std::move(name);
    return library;
}

// Reduces libraries to their names in list order, so one comparison checks content, order and
// duplicates together.
std::vector<std::string> names(std::vector<Library> const& libraries)
{
    std::vector<std::string> out;
    for (auto const& library : libraries)
        out.push_back(library.name);
    return out;
}

// The key leaves out the third part of the name and keeps a fourth. Without the fourth,
// `natives-linux` and `natives-windows` of one library would share a key with the plain jar. A
// name of fewer than three parts has no version to drop and is its own key.
TEST(LibraryKey, DropsTheVersionButKeepsTheClassifier)
{
    struct Case { std::string_view name; std::string_view key; };
    for (auto [name, key] : { Case { "org.ow2.asm:asm:9.6", "org.ow2.asm:asm" },
             Case { "org.lwjgl:lwjgl:3.3.3:natives-linux", "org.lwjgl:lwjgl:natives-linux" },
             Case { "a:b", "a:b" }, Case { "plain", "plain" } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(library_key(name), key);
    }
}

TEST(MergeInheritedVersion, ProfileLibrariesWinAndVanillaFillsTheRest)
{
    VersionJson vanilla;
    vanilla.id = "1.20.4";
    vanilla.type = "release";
    vanilla.main_class = "net.minecraft.client.main.Main";
    // Six entries under five keys: asm, lwjgl, its two natives, and brigadier twice. Only the asm
    // key also occurs in the profile.
    vanilla.libraries = { named("org.ow2.asm:asm:9.3"), named("org.lwjgl:lwjgl:3.3.3"),
        named("org.lwjgl:lwjgl:3.3.3:natives-linux"), named("org.lwjgl:lwjgl:3.3.3:natives-windows"),
        named("com.mojang:brigadier:1.0"), named("com.mojang:brigadier:1.1") };
    vanilla.minecraft_arguments = "--username ${auth_player_name}";
    vanilla.downloads.client = Artifact { "https://piston-data.mojang.com/client.jar", "aa", 1, {}, {} };
    vanilla.logging = Logging {};
    vanilla.asset_index = AssetIndexRef { "12", "https://x/12.json", {}, {}, {} };
    // The first list holds game arguments and the second JVM arguments.
    vanilla.arguments = Arguments { { LaunchArg { "--version" } }, { LaunchArg { "-Xss1M" } } };

    VersionJson profile;
    profile.id = "fabric-loader-0.15.11-1.20.4";
    profile.inherits_from = "1.20.4";
    // The repeated fabric-loader entry checks that the merge does not remove duplicates within the
    // profile itself.
    profile.libraries = { named("org.ow2.asm:asm:9.6"), named("net.fabricmc:fabric-loader:0.15.11"),
        named("net.fabricmc:fabric-loader:0.15.11") };
    profile.arguments = Arguments { { LaunchArg { "--fabric" } }, {} };

    auto const merged = merge_inherited_version(vanilla, profile);
    // The id is the profile's, while the members that the profile leaves unset below come from
    // vanilla.
    EXPECT_EQ(merged.id, profile.id);
    EXPECT_EQ(merged.main_class, vanilla.main_class); // The profile's was empty.
    EXPECT_EQ(merged.type, vanilla.type);
    EXPECT_EQ(merged.asset_index, vanilla.asset_index);
    EXPECT_EQ(merged.downloads, vanilla.downloads);
    EXPECT_EQ(merged.minecraft_arguments, vanilla.minecraft_arguments);
    // The parent has been folded in, so the result must not name it again; otherwise it would look
    // like a profile still waiting for a merge.
    EXPECT_FALSE(merged.inherits_from);
    ASSERT_TRUE(merged.arguments);
    // Argument lists are joined with the parent's entries first. The profile's empty JVM list adds
    // nothing and does not clear vanilla's.
    EXPECT_EQ(merged.arguments->game, (std::vector<LaunchArg> { LaunchArg { "--version" }, LaunchArg { "--fabric" } }));
    EXPECT_EQ(merged.arguments->jvm, (std::vector<LaunchArg> { LaunchArg { "-Xss1M" } }));
    // asm 9.6 replaces 9.3; the profile's own duplicate stays; classifiers keep both natives; vanilla's two
    // brigadier entries both stay, as the profile lists no brigadier.
    EXPECT_EQ(names(merged.libraries),
              (std::vector<std::string> { "org.ow2.asm:asm:9.6", "net.fabricmc:fabric-loader:0.15.11",
                  "net.fabricmc:fabric-loader:0.15.11", "org.lwjgl:lwjgl:3.3.3", "org.lwjgl:lwjgl:3.3.3:natives-linux",
                  "org.lwjgl:lwjgl:3.3.3:natives-windows", "com.mojang:brigadier:1.0", "com.mojang:brigadier:1.1" }));
}

// A Forge profile for 1.12.2 and older: its argument string is the game's whole command line, tweak class included.
// Dropped for vanilla's, the game started without its loader.
TEST(MergeInheritedVersion, ALegacyLoaderProfileKeepsItsOwnArgumentString)
{
    // The two argument strings differ in the tweak class and in the version type,
    // `${version_type}` against `Forge`, so the comparison below can tell which one was kept.
    VersionJson vanilla;
    vanilla.id = "1.12.2";
    vanilla.main_class = "net.minecraft.client.main.Main";
    vanilla.minecraft_arguments = "--username ${auth_player_name} --version ${version_name} --gameDir "
                                  "${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} "
                                  "--uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} "
                                  "--versionType ${version_type}";
    VersionJson forge;
    forge.id = "1.12.2-forge-14.23.5.2860";
    forge.inherits_from = "1.12.2";
    forge.main_class = "net.minecraft.launchwrapper.Launch";
    forge.minecraft_arguments = "--username ${auth_player_name} --version ${version_name} --gameDir "
                                "${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} "
                                "--uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} "
                                "--tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge";
    forge.libraries = { named("net.minecraftforge:forge:1.12.2-14.23.5.2860"), named("net.minecraft:launchwrapper:1.12") };

    auto const merged = merge_inherited_version(vanilla, forge);
    // Main class and argument string must come from the same document here, as the tweak class is
    // an option for the launch wrapper and not for vanilla's main class.
    EXPECT_EQ(merged.main_class, forge.main_class);
    // The old string is replaced, not joined like the argument lists: joining would pass
    // `--username` and the other options twice.
    EXPECT_EQ(merged.minecraft_arguments, forge.minecraft_arguments);

    // A profile without one takes the parent's.
    forge.minecraft_arguments.reset();
    // Merges again from the same inputs, with only the child's string removed, so the fallback is
    // the one thing that changes.
    EXPECT_EQ(merge_inherited_version(vanilla, forge).minecraft_arguments, vanilla.minecraft_arguments);
}

// Vanilla 1.12.2 lists text2speech twice under one key: the jar, then the jar again with its Linux and Windows
// natives. A legacy Forge profile lists neither, yet its merge once kept only the first, and the game's natives
// folder lacked libtext2speech.
TEST(MergeInheritedVersion, KeepsEveryParentEntryOfAKeyTheProfileDoesNotList)
{
    // Parsed from JSON rather than built by hand, so that natives, classifiers and paths reach the
    // merge as the reader delivers them.
    auto const vanilla = parse_version_json(R"({
      "id": "1.12.2", "mainClass": "net.minecraft.client.main.Main",
      "libraries": [
        { "name": "com.mojang:text2speech:1.10.3",
          "downloads": { "artifact": { "size": 11164, "sha1": "48fd510879dff266c3815947de66e3d4809f8668",
            "path": "com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar",
            "url": "https://libraries.minecraft.net/com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar" } } },
        { "name": "com.mojang:text2speech:1.10.3",
          "natives": { "linux": "natives-linux", "windows": "natives-windows" },
          "extract": { "exclude": [ "META-INF/" ] },
          "downloads": {
            "artifact": { "size": 11164, "sha1": "48fd510879dff266c3815947de66e3d4809f8668",
              "path": "com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar",
              "url": "https://libraries.minecraft.net/com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar" },
            "classifiers": {
              "natives-linux": { "size": 7833, "sha1": "ab7896aec3b3dd272b06194357f2d98f832c0cfc",
                "path": "com/mojang/text2speech/1.10.3/text2speech-1.10.3-natives-linux.jar",
                "url": "https://libraries.minecraft.net/com/mojang/text2speech/1.10.3/text2speech-1.10.3-natives-linux.jar" },
              "natives-windows": { "size": 81217, "sha1": "84a4b856389cc4f485275b1f63497a95a857a443",
                "path": "com/mojang/text2speech/1.10.3/text2speech-1.10.3-natives-windows.jar",
                "url": "https://libraries.minecraft.net/com/mojang/text2speech/1.10.3/text2speech-1.10.3-natives-windows.jar" } } } }
      ] })");
    ASSERT_TRUE(vanilla) << vanilla.error().message();
    VersionJson forge;
    forge.id = "1.12.2-forge-14.23.5.2860";
    forge.main_class = "net.minecraft.launchwrapper.Launch";
    // Neither name shares a key with text2speech, so both parent entries have to be carried over.
    forge.libraries = { named("net.minecraftforge:forge:1.12.2-14.23.5.2860"), named("net.minecraft:launchwrapper:1.12") };

    auto const merged = merge_inherited_version(*vanilla, forge);
    // Two profile entries and two parent entries give four. Parent entries must be tested against
    // the profile's keys alone; testing them against everything already added would drop the
    // second text2speech.
    EXPECT_EQ(names(merged.libraries),
              (std::vector<std::string> { "net.minecraftforge:forge:1.12.2-14.23.5.2860",
                  "net.minecraft:launchwrapper:1.12", "com.mojang:text2speech:1.10.3",
                  "com.mojang:text2speech:1.10.3" }));
    // The first text2speech entry has no natives and contributes nothing. The second maps `linux`
    // to `natives-linux`, which leads to that classifier's file, and its Windows file is passed
    // over.
    auto const natives = select_natives(merged, RuleEnvironment { "linux", "6.1.0", "x86_64", {} });
    // Stops before `front()`, which must not be called on an empty list.
    ASSERT_EQ(natives.size(), 1u);
    EXPECT_EQ(natives.front().path, "com/mojang/text2speech/1.10.3/text2speech-1.10.3-natives-linux.jar");
}

TEST(MergeInheritedVersion, TwoDocumentsWithoutArgumentsGiveEmptyLists)
{
    VersionJson parent;
    VersionJson child;
    child.main_class = "net.fabricmc.loader.impl.launch.knot.KnotClient";
    auto const merged = merge_inherited_version(parent, child);
    EXPECT_EQ(merged.main_class, child.main_class);
    // The lists are present though neither document had any, whereas the old argument string stays
    // unset. Code reading a merged version can tell the two formats apart only by what each member
    // holds, not by whether `arguments` is set.
    ASSERT_TRUE(merged.arguments);
    EXPECT_TRUE(merged.arguments->game.empty());
    EXPECT_TRUE(merged.arguments->jvm.empty());
    EXPECT_FALSE(merged.minecraft_arguments);
}

} // namespace
