/*
 * Checks how a version document becomes a list of files to download, and how files placed by an
 * installer are verified. Most tests build a document in memory, plan it for a chosen system and
 * compare labels, addresses, destinations, digests and sizes; nothing is fetched. The functions
 * that form library paths and addresses are also tested alone. Only the check of placed libraries
 * writes a file, in a temporary folder.
 */
#include "temp_dir.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/minecraft/download_plan.hpp>
#include <orvane/minecraft/library_paths.hpp>
#include <orvane/minecraft/placed_libraries.hpp>
#include <orvane/minecraft/version_documents.hpp>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::minecraft;
namespace fs = std::filesystem;

namespace {

// Only the paths formed under this root are compared; the tests create nothing there.
core::DataLayout const layout { "/data" };

// The architecture decides what replaces ${arch} in a native classifier: x86_64 gives 64 and x86
// gives 32.
RuleEnvironment windows(std::string arch = "x86_64")
{
    return { "windows", "10.0.22631", std::move(arch), {} };
}

RuleEnvironment linux_machine()
{
    return { "linux", "6.1.0", "x86_64", {} };
}

// Every artifact made here has the same sha1, which lets a test tell an artifact's digest from a
// library's own. Without a path, the planner has to form one from the library's Maven name.
Artifact artifact(std::string url, std::optional<std::string> path = {}, std::optional<std::uint64_t> size = {})
{
    return { std::move(url), "0123456789abcdef0123456789abcdef01234567", size, std::move(path), std::nullopt };
}

// A small vanilla-like document: a plain library, one only for osx, a native library for linux and windows, a
// profile library from a repository, the asset index and the logging configuration.
VersionJson document()
{
    VersionJson version;
    version.id = "1.20.4";
    version.downloads.client = artifact("https://piston-data.mojang.com/client.jar", {}, 100);

    Library plain;
    plain.name = "com.mojang:brigadier:1.2.9";
    plain.downloads.artifact = artifact("https://libraries.minecraft.net/b.jar", "com/mojang/brigadier/1.2.9/b.jar", 10);

    // The copy already holds an artifact, so its path can be set through the optional. The path
    // must differ from the plain library's: if the rule let this library through, it would then
    // appear as an extra item instead of being dropped as a duplicate.
    Library osx_only = plain;
    osx_only.name = "ca.weblite:java-objc-bridge:1.1";
    osx_only.downloads.artifact->path = "ca/weblite/bridge.jar";
    // The only rule allows osx, so no rule matches on linux or windows and the library is left
    // out.
    osx_only.rules = { Rule { "allow", OsRule { "osx", {}, {} }, {} } };

    Library native;
    native.name = "org.lwjgl:lwjgl-glfw:3.3.3";
    // The value is the key to look up in classifiers, after ${arch} is filled in. On 32-bit
    // windows natives-windows-${arch} becomes natives-windows-32, which selects the 7-byte file.
    native.natives = { { "linux", "natives-linux" }, { "windows", "natives-windows-${arch}" } };
    native.downloads.classifiers["natives-linux"] = artifact("https://libraries.minecraft.net/glfw-linux.jar", {}, 5);
    native.downloads.classifiers["natives-windows-64"] = artifact("https://libraries.minecraft.net/glfw-w64.jar", {}, 6);
    native.downloads.classifiers["natives-windows-32"] = artifact("https://libraries.minecraft.net/glfw-w32.jar", {}, 7);
    // The plan hands this list on as the exclude list of the native library.
    native.extract = Extract { { "META-INF/" } };

    // This library has no artifact at all, so its path, its address and its label all come from
    // the name and the repository.
    Library profile;
    profile.name = "net.fabricmc:intermediary:1.20.4";
    profile.url = "https://maven.fabricmc.net/";

    // Tests reach into this list by position and expect the planned labels in a fixed order, so a
    // new library belongs at the end, and the expected labels and counts change with it.
    version.libraries = { plain, osx_only, native, profile };
    // The 40 is counted in the plan's known bytes; the 1000 is not.
    version.asset_index = AssetIndexRef { "12", "https://piston-meta.mojang.com/12.json", "ab", 40, 1000 };
    version.logging = Logging { LoggingClient { "-Dlog4j.configurationFile=${path}",
        artifact("https://piston-data.mojang.com/client-1.12.xml", {}, 3), "log4j2-xml" } };
    // The id is set here because artifact() takes none. It becomes the file name under
    // log_configs.
    version.logging->client->file.id = "client-1.12.xml";
    return version;
}

// Comparing the labels as one list checks both which files were chosen and their order.
std::vector<std::string> labels(ClientDownloadPlan const& plan)
{
    std::vector<std::string> out;
    for (auto const& planned : plan.items)
        out.push_back(planned.label);
    return out;
}

TEST(MavenPath, FormsRepositoryPaths)
{
    // Dots in the group become folders, while those in the version stay. A fourth part is added to
    // the file name after a dash, a fifth is ignored, and @zip replaces the jar extension:
    // g.h:a:1:c:x gives g/h/a/1/a-1-c.jar.
    struct Case { std::string_view name; std::string_view path; };
    for (auto [name, path] : { Case { "org.lwjgl:lwjgl:3.3.3", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar" },
             Case { "org.lwjgl:lwjgl:3.3.3:natives-windows", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar" },
             Case { "de.oceanlabs.mcp:mcp_config:1.20.1@zip", "de/oceanlabs/mcp/mcp_config/1.20.1/mcp_config-1.20.1.zip" },
             Case { "g.h:a:1:c:x", "g/h/a/1/a-1-c.jar" } }) {
        SCOPED_TRACE(name);
        auto const formed = maven_path(name);
        ASSERT_TRUE(formed);
        EXPECT_EQ(*formed, path);
    }
    // Two parts give no version, so no path can be formed and the error repeats the coordinates.
    auto const malformed = maven_path("a:b");
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().message(), "invalid input: malformed maven coordinates: a:b");
}

TEST(LibraryDownloadUrl, FallsBackToTheRepository)
{
    Library library;
    library.name = "net.fabricmc:intermediary:1.20.4";
    // The artifact is present but has no address, which must count the same as having no artifact.
    library.downloads.artifact = Artifact {};
    // Both trailing slashes have to go before the path is joined on, or the address would contain
    // an empty folder name.
    library.url = "https://maven.fabricmc.net//";
    EXPECT_EQ(library_download_url(library).value_or(""),
              "https://maven.fabricmc.net/net/fabricmc/intermediary/1.20.4/intermediary-1.20.4.jar");
    library.url.reset();
    auto const none = library_download_url(library);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "library net.fabricmc:intermediary:1.20.4 has neither a download URL nor a repository");
}

// A document naming a library at "." (the download failed with "Is a directory" after leaving a part file
// beside the libraries folder) and at file:// and ftp:// addresses (refused without naming the library).
TEST(LibraryDownloadUrl, RefusesWhatNamesNoFileOrAnotherScheme)
{
    struct Case {
        std::string path;
        std::string url;
        std::string refusal; // Empty: accepted.
    };
    std::string const name = "com.example:lib:1.0";
    // Each refused case spoils either the path or the address, never both, so the expected message
    // shows which check refused it. The scheme is compared without regard to case, and plain http
    // is accepted.
    Case const cases[] = {
        { "com/example/lib.jar", "https://example.com/lib.jar", "" },
        { "com/example/lib.jar", "HTTP://127.0.0.1/lib.jar", "" },
        { ".", "https://example.com/lib.jar", R"(library com.example:lib:1.0 has a path that names no file: ".")" },
        { "com/example/", "https://example.com/lib.jar",
          R"(library com.example:lib:1.0 has a path that names no file: "com/example/")" },
        { "com/example/lib.jar", "file:///etc/passwd",
          "library com.example:lib:1.0 has a download URL that is not http or https: file:///etc/passwd" },
        { "com/example/lib.jar", "ftp://example.com/lib.jar",
          "library com.example:lib:1.0 has a download URL that is not http or https: ftp://example.com/lib.jar" },
    };
    for (auto const& [path, url, refusal] : cases) {
        SCOPED_TRACE(path + " " + url);
        Library library;
        library.name = name;
        library.downloads.artifact = Artifact {};
        library.downloads.artifact->path = path;
        library.downloads.artifact->url = url;
        // The path is checked by library_file and the address by library_download_url. Both are
        // called for every case, and a refusal from either one is enough.
        auto const file = library_file(library, "/data/libraries");
        auto const address = library_download_url(library);
        if (refusal.empty()) {
            EXPECT_TRUE(file && address);
            continue;
        }
        ASSERT_FALSE(file && address);
        // The path's error is taken first. As only one side is bad in a case, this picks the error
        // of the side that failed.
        EXPECT_EQ(!file ? file.error() : address.error(), core::CoreError::invalid_input(refusal));
    }
}

TEST(PlanClientDownloads, ChoosesFilesForTheEnvironment)
{
    struct Case {
        char const* name;
        RuleEnvironment environment;
        std::string native_path;
    };
    std::vector<Case> const cases {
        { "linux", linux_machine(), "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-linux.jar" },
        { "windows 64-bit", windows(), "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-windows-64.jar" },
        { "windows 32-bit", windows("x86"), "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-windows-32.jar" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const plan = plan_client_downloads(document(), layout, c.environment);
        ASSERT_TRUE(plan) << plan.error().message();
        // Natives come after all plain libraries: the glfw library stands before the Fabric one in
        // the document, yet its item follows. The indexes used below rely on this order, with the
        // asset index at 4 and the logging file at 5.
        EXPECT_EQ(labels(*plan), (std::vector<std::string> { "1.20.4 client.jar", "library com.mojang:brigadier:1.2.9",
                                     "library net.fabricmc:intermediary:1.20.4", "natives " + c.native_path,
                                     "asset index 12", "logging config client-1.12.xml" }));
        // A native library is listed twice on purpose: among the items for its download, and here
        // with the path and exclude list needed to unpack it.
        ASSERT_EQ(plan->natives.size(), 1u);
        EXPECT_EQ(plan->natives[0].path, c.native_path);
        EXPECT_EQ(plan->natives[0].exclude, std::vector<std::string> { "META-INF/" });
        EXPECT_EQ(plan->items[0].item.dest, fs::path("/data/minecraft/versions/1.20.4/1.20.4.jar"));
        EXPECT_EQ(plan->items[2].item.url,
                  "https://maven.fabricmc.net/net/fabricmc/intermediary/1.20.4/intermediary-1.20.4.jar");
        EXPECT_FALSE(plan->items[2].item.sha1); // The repository publishes no digest in the document.
        EXPECT_EQ(plan->items[4].item.dest, fs::path("/data/minecraft/assets/indexes/12.json"));
        EXPECT_EQ(plan->items[5].item.dest, fs::path("/data/minecraft/assets/log_configs/client-1.12.xml"));
        EXPECT_EQ(plan->duplicates, 0u);
    }
}

TEST(PlanClientDownloads, CountsSizesAndDropsDuplicateDestinations)
{
    auto version = document();
    // The same library again leads to the same destination. The second is dropped and counted, so
    // six items remain and its 10 bytes are added once, for a total of 158.
    version.libraries.push_back(version.libraries[0]);
    auto const plan = plan_client_downloads(version, layout, linux_machine());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->duplicates, 1u);
    EXPECT_EQ(plan->items.size(), 6u);
    EXPECT_EQ(plan->known_bytes, 100u + 10u + 5u + 40u + 3u); // The repository library has no size.
}

// Loader profiles give a library its digests beside its name; without them only the repository's sidecar is left.
TEST(PlanClientDownloads, ALibraryIsCheckedAgainstItsOwnDigestsWhenItsArtifactHasNone)
{
    using Text = std::optional<std::string>;
    struct Case {
        char const* name;
        Library library;
        Text sha1;
        Text sha256;
        Text sha512;
        std::optional<std::uint64_t> size;
    };
    // The size of 77 differs from the artifact's 9, so the planned size shows which of the two was
    // used.
    auto const profile = [](Text sha1, Text sha256, Text sha512) {
        Library library;
        library.name = "net.fabricmc:intermediary:1.20.4";
        library.url = "https://maven.fabricmc.net/";
        library.sha1 = std::move(sha1);
        library.sha256 = std::move(sha256);
        library.sha512 = std::move(sha512);
        library.size = 77;
        return library;
    };
    // Both sources are filled in, so this case shows which one the planner prefers.
    auto with_artifact = profile("11", "22", "55");
    with_artifact.downloads.artifact = artifact("https://libraries.minecraft.net/i.jar", "i.jar", 9);
    // The sha1 is kept whenever it is given, but sha256 is passed on only when there is no sha512:
    // 11, 22 and 55 plan as 11, none and 55. When the artifact has a digest, nothing is mixed in
    // from the library: its sha256 and sha512 stay out and the size is 9.
    std::vector<Case> const cases {
        { "all published", profile("11", "22", "55"), "11", std::nullopt, "55", 77 },
        { "no sha512", profile("11", "22", std::nullopt), "11", "22", std::nullopt, 77 },
        { "no sha1", profile(std::nullopt, std::nullopt, "55"), std::nullopt, std::nullopt, "55", 77 },
        { "none", profile(std::nullopt, std::nullopt, std::nullopt), std::nullopt, std::nullopt, std::nullopt, 77 },
        { "artifact digest wins", with_artifact, "0123456789abcdef0123456789abcdef01234567", std::nullopt,
          std::nullopt, 9 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        VersionJson version;
        version.id = "x";
        version.libraries = { c.library };
        auto const plan = plan_client_downloads(version, layout, linux_machine());
        ASSERT_TRUE(plan) << plan.error().message();
        // The document names no client jar, asset index or logging file, so the library is the
        // only item.
        ASSERT_EQ(plan->items.size(), 1u);
        auto const& planned = plan->items[0];
        EXPECT_EQ(planned.item.sha1, c.sha1);
        EXPECT_EQ(planned.item.sha256, c.sha256);
        EXPECT_EQ(planned.item.sha512, c.sha512);
        EXPECT_EQ(planned.size, c.size);
    }
}

// Current Forge installers write their own client or universal jar and list it with an empty address. Asking for
// an address failed the install ("has neither a download URL nor a repository"); the file is checked where the
// installer put it instead.
TEST(PlanClientDownloads, AnInstallerPlacedLibraryIsCheckedNotFetched)
{
    auto const forge = read_version_json(fs::path(ORVANE_MINECRAFT_TEST_DATA) / "forge-1.20.1-47.2.0.json");
    ASSERT_TRUE(forge) << forge.error().message();
    auto const plan = plan_client_downloads(*forge, layout, linux_machine());
    ASSERT_TRUE(plan) << plan.error().message();
    // The library with the empty address is absent from the items, and appears under placed
    // instead.
    EXPECT_EQ(labels(*plan), (std::vector<std::string> { "library cpw.mods:securejarhandler:2.1.10",
                                 "library net.minecraftforge:fmlloader:1.20.1-47.2.0" }));
    ASSERT_EQ(plan->placed.size(), 1u);
    auto const& placed = plan->placed[0];
    EXPECT_EQ(placed.label, "library net.minecraftforge:forge:1.20.1-47.2.0:universal");
    EXPECT_EQ(placed.item.dest,
              fs::path("/data/minecraft/libraries/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-universal.jar"));
    // Digest and size are kept for a placed file, because the check after the installer has run
    // needs them.
    EXPECT_EQ(placed.item.sha1, "0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3");
    EXPECT_EQ(placed.size, 2570413u);
    // Only the two fetched libraries are counted, 266970 bytes together; the placed jar's 2570413
    // are not, as they are never downloaded.
    EXPECT_EQ(plan->known_bytes, 88749u + 178221u);

    // With a repository beside the empty address, the repository serves it.
    auto with_repository = *forge;
    // Index 2 is the universal jar. The change is made on a copy of the document that was read.
    with_repository.libraries[2].url = "https://maven.minecraftforge.net/";
    auto const fetched = plan_client_downloads(with_repository, layout, linux_machine());
    ASSERT_TRUE(fetched) << fetched.error().message();
    EXPECT_TRUE(fetched->placed.empty());
    // It is the last library and nothing is planned after the libraries, so its item is at the
    // back.
    EXPECT_EQ(fetched->items.back().item.url, "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/"
                                              "forge-1.20.1-47.2.0-universal.jar");
}

TEST(CheckPlacedLibraries, NamesTheLibraryTheInstallerDidNotPlaceOrPlacedDamaged)
{
    orvane::testing::TempDir dir;
    auto const jar = dir.path() / "forge-1.20.1-47.2.0-client.jar";
    std::string const body = "the installer's jar";
    // The address is empty because a placed file is only checked. Leaving out the size or the
    // digest turns off that one check, so each case below can aim at a single reason for refusal.
    auto const placed = [&](std::optional<std::uint64_t> size, std::optional<std::string> sha1) {
        return PlannedDownload { { "", jar, std::move(sha1), std::nullopt, std::nullopt }, size,
            "library net.minecraftforge:forge:1.20.1-47.2.0:client" };
    };
    auto const expect_refused = [&](PlannedDownload const& file, core::CoreError const& error) {
        auto const checked = check_placed_libraries({ file });
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), error);
    };
    // The file is not written yet. Size and digest are right, so its absence is the only possible
    // reason for the error.
    expect_refused(placed(body.size(), core::sha1_hex(body)),
                   core::CoreError::not_found(fmt::format("library net.minecraftforge:forge:1.20.1-47.2.0:client is "
                                                          "missing from {}: the loader's installer did not place it",
                                                          jar.string())));
    ASSERT_TRUE(core::write_file_bytes(jar, body));
    // The body has 19 bytes and the document claims 20. No digest is given, so the size alone must
    // refuse the file.
    expect_refused(placed(body.size() + 1, std::nullopt),
                   core::CoreError::invalid_input(fmt::format("library net.minecraftforge:forge:1.20.1-47.2.0:client at "
                                                              "{} holds {} bytes where its document gives {}",
                                                              jar.string(), body.size(), body.size() + 1)));
    // This has the length of a sha1 but not the right value. The size matches, so the check gets
    // as far as the digest, and the error must say which kind of digest differed.
    auto const wrong = std::string(40, 'a');
    auto const damaged = check_placed_libraries({ placed(body.size(), wrong) });
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind(), core::ErrorKind::Integrity);
    EXPECT_EQ(damaged.error().digest_kind(), core::DigestKind::Sha1);
    // With neither size nor digest, it is enough that the file exists.
    EXPECT_TRUE(check_placed_libraries({ placed(body.size(), core::sha1_hex(body)), placed(std::nullopt, std::nullopt) }));
}

// Ids that come from a downloaded document name files; each must stay one name.
TEST(PlanClientDownloads, RefusesDocumentIdsThatAreNotOneName)
{
    // Each case damages one id or path in a document that otherwise plans well. The lambdas
    // capture nothing, which is what lets them convert to a plain function pointer.
    struct Case {
        char const* name;
        void (*spoil)(VersionJson&);
    };
    // An asset index id of ../objects/12 would leave the indexes folder though not the data
    // folder, and is still refused. A library path may contain folders, unlike the ids, but may
    // not climb out of the libraries folder.
    std::vector<Case> const cases {
        { "version id", [](VersionJson& v) { v.id = "../../escape"; } },
        { "asset index id", [](VersionJson& v) { v.asset_index->id = "../objects/12"; } },
        { "logging id", [](VersionJson& v) { v.logging->client->file.id = "a/../../b.xml"; } },
        { "library path", [](VersionJson& v) { v.libraries[0].downloads.artifact->path = "../../escape.jar"; } },
        { "empty version id", [](VersionJson& v) { v.id = ""; } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps one case's damage out of the next.
        auto version = document();
        c.spoil(version);
        auto const plan = plan_client_downloads(version, layout, linux_machine());
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().kind(), core::ErrorKind::PathTraversal);
    }
}

TEST(PlanAssetDownloads, OneItemPerHashInPathOrder)
{
    AssetIndex index;
    // Two digits and 38 more make the 40 of a sha1. Both sounds share this hash, so they need one
    // download, labelled with the path that sorts first, a.ogg.
    auto const hash = std::string("0a") + std::string(38, 'b');
    index.objects["minecraft/sounds/b.ogg"] = { hash, 10 };
    index.objects["minecraft/sounds/a.ogg"] = { hash, 10 };
    // zz is not hexadecimal, so this entry gets no item. The short 0a below does get one: its
    // first two digits, here the whole hash, name the folder, which gives objects/0a/0a.
    index.objects["icons/bad.png"] = { "zz", 5 };
    index.objects["icons/short.png"] = { "0a", 4 };
    auto const items = plan_asset_downloads(index, layout, "https://resources.download.minecraft.net");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, "asset icons/short.png");
    EXPECT_EQ(items[0].item.dest, fs::path("/data/minecraft/assets/objects/0a/0a"));
    EXPECT_EQ(items[1].label, "asset minecraft/sounds/a.ogg");
    EXPECT_EQ(items[1].item.url, "https://resources.download.minecraft.net/0a/" + hash);
    EXPECT_EQ(items[1].item.sha1, hash);
    EXPECT_EQ(items[1].item.dest, fs::path("/data/minecraft/assets/objects/0a/" + hash));
    // The total covers every entry of the index, including the shared hash twice and the skipped
    // entry: 10 + 10 + 5 + 4 = 29. It can therefore be more than the planned items will fetch.
    EXPECT_EQ(asset_total_size(index), 29u);
}

} // namespace
