/*
 * Checks the documents kept on disk for a version: saving and reading its JSON, deciding whether
 * it is installed, reading an asset index against its digest, and creating the launcher profiles
 * file. Each test works in its own temporary data folder and often damages or replaces a file by
 * hand between calls. One test saves from several processes at once, since separate programs may
 * share the folder.
 */
#include "child_processes.hpp"
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/minecraft/installed_versions.hpp>
#include <orvane/minecraft/version_documents.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace orvane;
using namespace orvane::minecraft;
namespace fs = std::filesystem;

namespace {

class VersionDocumentsTest : public ::testing::Test {
protected:
    orvane::testing::TempDir temp;
    core::DataLayout layout { temp.path() / "data" };
};

TEST_F(VersionDocumentsTest, SavedDocumentReadsBackAndMarksTheVersionInstalled)
{
    VersionJson document;
    document.id = "1.20.4";
    document.main_class = "net.minecraft.client.main.Main";
    // The result holds the path written, which the later steps use to read the document back and
    // to damage it.
    auto const path = save_version_document(layout, "1.20.4", document);
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(*path, layout.versions_dir() / "1.20.4" / "1.20.4.json");
    EXPECT_TRUE(orvane::testing::temporary_files_in(layout.versions_dir() / "1.20.4").empty());
    EXPECT_TRUE(version_installed(layout, "1.20.4"));
    auto const read = read_version_json(*path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, document);
    EXPECT_EQ(list_version_folders(layout), std::set<std::string> { "1.20.4" });

    // Two dots would name the parent of the versions folder, so this id is refused as a path
    // before anything is saved.
    auto const escaping = save_version_document(layout, "..", document);
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error().kind(), core::ErrorKind::PathTraversal);

    std::ofstream(*path) << "{ not json";
    auto const broken = read_version_json(*path);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), core::ErrorKind::InvalidInput);

    // Saving the same document again replaces a damaged file rather than taking it for the same one.
    ASSERT_TRUE(save_version_document(layout, "1.20.4", document));
    // The empty document is a fallback that differs from the saved one, so a failed read shows up
    // as a mismatch.
    EXPECT_EQ(read_version_json(*path).value_or(VersionJson {}), document);
}

// What counts as installed is what a launch accepts: a whole document that no longer names a parent.
TEST_F(VersionDocumentsTest, OnlyAReadableDocumentWithoutAParentIsInstalled)
{
    using Reason = VersionNotInstalled::Reason;
    struct Case {
        std::string_view what;
        std::optional<std::string> document; // None: no document at all.
        std::optional<Reason> reason;        // None: installed.
        std::string detail;
    };
    // An installer's own document still names the parent it builds on, so it counts as unfinished,
    // and the detail carries that parent's id, 1.20.4. Valid JSON of the wrong shape, such as a
    // list, counts as corrupt.
    Case const cases[] = {
        { "whole", R"({"id": "x", "mainClass": "net.minecraft.client.main.Main"})", std::nullopt, "" },
        { "missing", std::nullopt, Reason::Missing, "" },
        { "an installer's own", R"({"id": "x", "inheritsFrom": "1.20.4", "mainClass": "M"})", Reason::Unfinished,
          "1.20.4" },
        { "not a document", "[1, 2]", Reason::Corrupt, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const file = layout.versions_dir() / "x" / "x.json";
        // Starting each case without the folder keeps one case's document from answering for the
        // next, above all for the missing one.
        fs::remove_all(file.parent_path());
        if (c.document) {
            fs::create_directories(file.parent_path());
            ASSERT_TRUE(core::write_file_bytes(file, *c.document));
        }
        auto const read = read_installed_version(layout, "x");
        // The yes-or-no check and the full read must agree in every case.
        EXPECT_EQ(version_installed(layout, "x"), !c.reason);
        if (!c.reason) {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->id, "x");
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().reason, *c.reason);
        // An empty detail in the table means the text is not checked, as for the corrupt document.
        if (!c.detail.empty()) {
            EXPECT_EQ(read.error().detail, c.detail);
        }
    }
}

// Two installs of one version in separate programs save its document at once: both succeed, the document is one
// of theirs, whole, and no temporary file stays.
TEST_F(VersionDocumentsTest, ProgramsSavingOneDocumentAtOnceAllSucceed)
{
    // The class name records who saved and when: program 1 in round 99 gives a name ending in
    // Main1x99.
    auto const document_of = [](int program, int round) {
        VersionJson document;
        document.id = "1.20.4";
        document.main_class = fmt::format("net.minecraft.client.main.Main{}x{}", program, round);
        return document;
    };
    constexpr int programs = 2;
    auto const succeeded = orvane::testing::run_in_processes(programs, [&](int index) -> orvane::testing::ChildWork {
        // The index is copied because the returned work runs after this call has ended; the rest
        // is captured by reference and lives until the test is over.
        return [&, index] {
            for (int round = 0; round < 100; ++round)
                if (!save_version_document(layout, "1.20.4", document_of(index, round)))
                    return false;
            return true;
        };
    });
    EXPECT_EQ(succeeded, programs);
    auto const saved = read_version_json(layout.versions_dir() / "1.20.4" / "1.20.4.json");
    ASSERT_TRUE(saved) << saved.error().message();
    // Whichever program saves last overall is then in its own last round, so the surviving
    // document ends in x99 whoever wins.
    EXPECT_TRUE(saved->main_class.ends_with("x99")) << saved->main_class;
    EXPECT_TRUE(orvane::testing::temporary_files_in(layout.versions_dir() / "1.20.4").empty());
}

TEST_F(VersionDocumentsTest, AnIndexIsReadAheadOnlyWhenItMatchesThePublishedDigest)
{
    std::string const text = R"({"objects":{"icons/a.png":{"hash":"0a0b","size":3}}})";
    auto const file = asset_index_path(layout, "19");
    ASSERT_TRUE(file);
    fs::create_directories(file->parent_path());
    std::ofstream(*file) << text;
    auto const digest = core::sha1_hex(text);

    struct Case {
        std::optional<std::string> published;
        bool read;
    };
    // The file stays the same throughout; only the published digest changes. A digest that differs
    // and one that is absent both give no index.
    for (auto const& [published, read] : { Case { digest, true }, Case { std::string(40, '0'), false },
                                           Case { std::nullopt, false } }) {
        // The result has two layers: the outer one reports failure, the inner one whether a usable
        // index was found. A mismatch is a success with nothing inside, not an error.
        auto const index = read_verified_asset_index(layout, AssetIndexRef { "19", "", published, {}, {} });
        ASSERT_TRUE(index) << index.error().message();
        ASSERT_EQ(index->has_value(), read) << published.value_or("none");
        if (read) {
            EXPECT_EQ((*index)->objects.at("icons/a.png").hash, "0a0b");
        }
    }
    // No file exists for id 20, and that too is an empty success, although the digest given is a
    // real one.
    auto const missing = read_verified_asset_index(layout, AssetIndexRef { "20", "", digest, {}, {} });
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST_F(VersionDocumentsTest, LauncherProfilesAreWrittenOnlyWhenMissing)
{
    fs::create_directories(layout.versions_dir());
    ASSERT_TRUE(ensure_launcher_profiles(layout));
    auto const file = layout.root / "minecraft" / "launcher_profiles.json";
    EXPECT_EQ(core::read_file_bytes(file).value_or(""), "{\n  \"profiles\": {},\n  \"settings\": {},\n  \"version\": 3\n}");
    // The text is no valid profiles document, yet it stays: an existing file is not judged by its
    // content.
    std::ofstream(file) << "mine";
    ASSERT_TRUE(ensure_launcher_profiles(layout));
    EXPECT_EQ(core::read_file_bytes(file).value_or(""), "mine");

    // A link leading nowhere had the file created where it pointed.
    fs::remove(file);
    auto const nowhere = temp.path() / "created-outside";
    fs::create_symlink(nowhere, file);
    ASSERT_TRUE(ensure_launcher_profiles(layout));
    EXPECT_FALSE(fs::exists(nowhere));
    // The dangling link itself counts as something in place: the call succeeds and leaves it
    // untouched.
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST_F(VersionDocumentsTest, CountsFilesUnderAFolder)
{
    // A folder that does not exist counts as empty rather than raising an error.
    EXPECT_EQ(count_files_recursive(temp.path() / "missing"), 0u);
    fs::create_directories(temp.path() / "tree" / "a" / "b");
    fs::create_directories(temp.path() / "tree" / "empty");
    std::ofstream(temp.path() / "tree" / "one");
    std::ofstream(temp.path() / "tree" / "a" / "b" / "two");
    // The link points back at the tree's own root. Following it would count the same files again,
    // or never end.
    fs::create_directory_symlink(temp.path() / "tree", temp.path() / "tree" / "a" / "loop");
    // Only the files one and two count; folders, the empty one included, and the link do not.
    EXPECT_EQ(count_files_recursive(temp.path() / "tree"), 2u);
    // A version without a type is taken as a release, while a given type passes through unchanged.
    EXPECT_EQ(version_type_or_release(std::nullopt), "release");
    EXPECT_EQ(version_type_or_release("snapshot"), "snapshot");
}

} // namespace
