/*
 * Checks small launcher helpers that settle optional values, reword errors from the core for
 * display and list mod-style jar names by calling each one directly and comparing exact results.
 * Only the jar listing touches the disk, in a temporary folder; the other cases work on literals,
 * so the paths in them need not exist.
 */
#include "state/error_wrapping.hpp"
#include "state/jar_file_names.hpp"
#include "state/optional_values.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

TEST(OptionalValues, FillInOrRefuseAbsentValues)
{
    EXPECT_EQ(version_type_or_release("snapshot"), "snapshot");
    EXPECT_EQ(version_type_or_release(std::nullopt), "release");

    EXPECT_EQ(non_empty_text("   "), std::nullopt);
    // U+3000 is the ideographic space, three bytes in UTF-8, so a blank check that looks only at
    // ASCII spaces would fail here.
    EXPECT_EQ(non_empty_text("\u3000\n"), std::nullopt);
    // Blankness only decides whether there is a value; the text that passes keeps its outer
    // spaces.
    EXPECT_EQ(non_empty_text(" a "), " a ");
    EXPECT_EQ(non_empty_text(std::nullopt), std::nullopt);

    auto const first = id_or_new_uuid(std::nullopt);
    // A UUID in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(first.size(), 36U);
    EXPECT_NE(first, id_or_new_uuid(std::nullopt));
    EXPECT_EQ(id_or_new_uuid("given"), "given");

    EXPECT_EQ(format_space_prefixed("0.15.11"), " 0.15.11");
    EXPECT_EQ(format_space_prefixed(std::nullopt), std::nullopt);

    auto const missing = require_saved_account(std::nullopt, "A");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "authentication failed: the saved account A is missing; sign in again");
    EXPECT_EQ(command_error_from_core(missing.error()).code, "auth");

    EXPECT_EQ(installer_document_dir("versions/x/x.json").value(), fs::path("versions/x"));
    // A bare file name has an empty parent path, which is refused rather than taken as the current
    // folder.
    EXPECT_EQ(installer_document_dir("x.json").error().message(), "the installer document has no directory");
}

TEST(ErrorWrapping, WordsEachStepsFailure)
{
    auto const database = core_error_message(Result<int>(fail(core::CoreError::database("T"))));
    EXPECT_EQ(database.error().kind(), core::ErrorKind::Database);
    EXPECT_EQ(database.error().text(), "database error: T");
    EXPECT_EQ(core_error_message(Result<int>(3)).value(), 3);

    auto const index = asset_index_error(minecraft::parse_asset_index(R"({"objects":1})"), "17");
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().kind(), core::ErrorKind::InvalidInput);
    // The reader's own text follows, not the display form of the Json error ("invalid JSON: ...").
    EXPECT_TRUE(index.error().text().starts_with("the asset index 17 is unreadable: invalid type: integer `1`"))
        << index.error().text();

    // The kind survives the wrapping, so "not found: " appears twice: once for the new error, once
    // inside the quoted cause.
    auto const vanilla = vanilla_document_error(fail(core::CoreError::not_found("1.20.4.json")), minecraft::Loader::NeoForge, "1.20.4");
    EXPECT_EQ(vanilla.error().message(),
        "not found: the vanilla 1.20.4 document is required to resolve NeoForge: not found: 1.20.4.json");

    auto const conflict = installer_conflict_error(fail(core::CoreError::other("size differs")), "/b/setup");
    EXPECT_EQ(conflict.error().message(), "a different or damaged installer already exists at /b/setup: size differs");
    // An empty result is a success and passes through without the conflict wording.
    EXPECT_TRUE(installer_conflict_error({}, "/b/setup"));

    auto const io = io_error_command_error(std::make_error_code(std::errc::permission_denied), "/x");
    EXPECT_EQ(io.code, "io");
}

TEST(ListJarFileNames, KeepsJarsAndDisabledJarsCaseSensitively)
{
    orvane::testing::TempDir dir;
    for (auto const* name : { "a.jar", "b.jar.disabled", "c.zip", "D.JAR" })
        std::ofstream(dir.path() / name) << "x";
    // The name alone decides, so a directory ending in .jar is listed too.
    fs::create_directory(dir.path() / "e.jar");
    auto names = list_jar_file_names(dir.path()).value();
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "a.jar", "b.jar.disabled", "e.jar" }));
    EXPECT_EQ(list_jar_file_names(dir.path() / "missing").error().kind(), core::ErrorKind::Io);
}
