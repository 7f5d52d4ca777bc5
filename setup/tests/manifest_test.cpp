/*
 * Checks the manifest kept in an install folder and the uninstall entry kept in the user's home,
 * with real files in temporary folders. A test writes a file by hand or lets the setup write it,
 * then reads it back through the setup's own functions. The manifest tests cover the exact text,
 * the list of installed files and whether a folder counts as this product. The entry tests cover
 * the stored values and the conditions under which they count as an installation.
 */
#include "engine/manifest.hpp"
#include "engine/setup_paths.hpp"
#include "setup_test_home.hpp"

#include "file_text.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvane::setup {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can name a file in a folder that does not exist yet.
// An existing file is replaced whole, and the stream closes at the end of its statement, so the
// text is on disk before the next call reads it.
void write_text(fs::path const& file, std::string const& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(Manifest, IsWrittenInItsExactForm)
{
    // The time is an argument, so the whole text can be compared. Key order, the two-space indent
    // and the missing newline after the last brace are all part of the form.
    EXPECT_EQ(manifest_text(1765000000, { "orvane-launcher", "install.json" }),
              "{\n"
              "  \"schema\": 1,\n"
              "  \"product\": \"Orvane Launcher\",\n"
              "  \"version\": \"1.0.0\",\n"
              "  \"installer\": \"orvane-setup\",\n"
              "  \"installedAt\": 1765000000,\n"
              "  \"files\": [\n"
              "    \"orvane-launcher\",\n"
              "    \"install.json\"\n"
              "  ]\n"
              "}");
}

// The uninstall removes what the list names: only plain names inside the folder count, and a rewrite keeps what an
// earlier install listed.
TEST(Manifest, ListsTheInstalledFilesAsPlainNamesOnly)
{
    testing::TempDir temp;
    fs::path const folder = temp.path();
    // The list is pasted in as raw JSON, so a case can also put something there that is not an
    // array.
    auto const with_files = [](std::string const& files) {
        return R"({"schema":1,"product":"Orvane Launcher","version":"1","installer":"orvane-setup","installedAt":1,)"
               R"("files":)" + files + "}";
    };
    struct Case {
        std::string files;
        // nullopt means that the list is refused, which is not the same as an empty list.
        std::optional<std::vector<std::string>> listed;
    };
    // A parent path, an absolute path and ".." all lead out of the folder, and an empty name
    // joined to the folder gives the folder itself. The last two cases have the wrong JSON type: a
    // number as an entry, and a bare string in place of the array.
    Case const cases[] = {
        { R"(["orvane-launcher","uninstall"])", std::vector<std::string>{ "orvane-launcher", "uninstall" } },
        { R"(["../notes.txt"])", std::nullopt },
        { R"(["/etc/passwd"])", std::nullopt },
        { R"([".."])", std::nullopt },
        { R"([""])", std::nullopt },
        { R"([7])", std::nullopt },
        { R"("uninstall")", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.files);
        write_text(folder / "install.json", with_files(c.files));
        EXPECT_EQ(installed_files(folder), c.listed);
    }
    // Ten characters end inside the first key, after "schem", so the text is no longer valid JSON.
    write_text(folder / "install.json", manifest_text(5, {}).substr(0, 10));
    EXPECT_EQ(installed_files(folder), std::nullopt);

    // The new names come first in the order given, then those only the old list had.
    // "install.json" is in both lists and comes out once.
    write_text(folder / "install.json", with_files(R"(["old-game","install.json"])"));
    ASSERT_TRUE(write_manifest(folder, { "orvane-launcher", "install.json" }));
    EXPECT_EQ(installed_files(folder), (std::vector<std::string>{ "orvane-launcher", "install.json", "old-game" }));
}

TEST(Manifest, DecidesWhetherAFolderHoldsThisProduct)
{
    std::string const good = manifest_text(5, { "orvane-launcher" });
    struct Case {
        char const* what;
        char const* folder_name;
        std::optional<std::string> manifest; // nullopt: no manifest file
        bool programs;                       // both program files present
        bool accepted;
    };
    // A manifest that can be read decides alone: a product in the wrong letter case is refused
    // although folder name and programs would both fit. Without a manifest, or with a missing
    // "schema" or a text "installedAt", the folder name decides. It is compared without regard to
    // letter case, and both program files must be there too.
    Case const cases[] = {
        { "a written manifest", "Apps", good, false, true },
        { "product in other letter case, folder name not tried", "Orvane Launcher",
          R"({"schema":1,"product":"orvane launcher","version":"1","installer":"orvane-setup","installedAt":1})", true,
          false },
        { "another installer", "Apps",
          R"({"schema":1,"product":"Orvane Launcher","version":"1","installer":"other","installedAt":1})", false,
          false },
        { "extra keys and a later schema", "Apps",
          R"({"schema":2,"extra":[1],"product":"Orvane Launcher","version":"9","installer":"orvane-setup","installedAt":1})",
          false, true },
        { "no schema: judged by the folder name", "ORVANE LAUNCHER",
          R"({"product":"Orvane Launcher","version":"1","installer":"orvane-setup","installedAt":1})", true, true },
        { "installedAt as text: judged by the folder name", "Apps",
          R"({"schema":1,"product":"Orvane Launcher","version":"1","installer":"orvane-setup","installedAt":"1"})",
          true, false },
        { "a key given twice", "Apps",
          R"({"schema":1,"schema":1,"product":"Orvane Launcher","version":"1","installer":"orvane-setup","installedAt":1})",
          false, false },
        { "no manifest, capitals in the name", "ORVANE LAUNCHER", std::nullopt, true, true },
        { "no manifest, another name", "Launcher", std::nullopt, true, false },
        { "no manifest, no programs", "Orvane Launcher", std::nullopt, false, false },
    };
    for (auto const& c : cases) {
        testing::TempDir temp;
        // The folder name is an input of the check, so each case gets its own named folder inside
        // a fresh temporary one.
        fs::path const folder = temp.path() / c.folder_name;
        fs::create_directories(folder);
        if (c.manifest)
            write_text(folder / "install.json", *c.manifest);
        if (c.programs) {
            write_text(folder / "orvane-launcher", "x");
            write_text(folder / "uninstall", "x");
        }
        EXPECT_EQ(read_manifest(folder), c.accepted) << c.what;
    }
}

TEST(UninstallEntry, HoldsTheNativePathsAndKeepsOtherValues)
{
    testing::SetupTestHome home;
    home.apply();
    fs::path const folder = home.root() / "Apps" / "Orvane Launcher";
    write_text(folder / "orvane-launcher", std::string(2048, 'x'));
    // The old entry shows both sides of the merge: "Custom" survives, and "DisplayVersion" gets
    // the new value but keeps its place. The other keys follow after them.
    write_text(home.entry(), R"({"Custom": "kept", "DisplayVersion": "0.1"})");

    ASSERT_TRUE(register_uninstall_entry(folder, folder / "orvane-launcher", folder / "uninstall"));

    std::string const path = folder.string();
    // The stored commands put the program path in quotation marks, because the folder name
    // contains a space and would otherwise split into two arguments. EstimatedSize is 2 because
    // the launcher has 2048 bytes.
    EXPECT_EQ(testing::file_text(home.entry()),
              "{\n"
              "  \"Custom\": \"kept\",\n"
              "  \"DisplayVersion\": \"1.0.0\",\n"
              "  \"DisplayName\": \"Orvane Launcher\",\n"
              "  \"Publisher\": \"Orvane\",\n"
              "  \"InstallLocation\": \"" + path + "\",\n"
              "  \"DisplayIcon\": \"" + path + "/orvane-launcher,0\",\n"
              "  \"UninstallString\": \"\\\"" + path + "/uninstall\\\" --uninstall\",\n"
              "  \"QuietUninstallString\": \"\\\"" + path + "/uninstall\\\" --uninstall --silent\",\n"
              "  \"NoModify\": 1,\n"
              "  \"NoRepair\": 1,\n"
              "  \"EstimatedSize\": 2\n"
              "}");
    auto const location = read_install_location();
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->folder, folder);
    EXPECT_EQ(location->version, "1.0.0");
}

TEST(UninstallEntry, CountsAsNoInstallationWithoutTheLauncherAndReadsAMissingVersionAsUnknown)
{
    testing::SetupTestHome home;
    home.apply();
    fs::path const folder = home.root() / "Orvane Launcher";
    write_text(home.entry(), R"({"InstallLocation": ")" + folder.string() + R"("})");
    // The entry names a folder, but no launcher lies in it yet. The same entry counts once the
    // file is written below.
    EXPECT_FALSE(read_install_location().has_value());

    write_text(folder / "orvane-launcher", "x");
    auto const location = read_install_location();
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->version, "unknown");
}

TEST(UninstallEntry, EstimatesTheLauncherSizeInWholeKibibytes)
{
    testing::SetupTestHome home;
    home.apply();
    // The size is rounded down: 1023 bytes give 0 and 1024 give 1.
    for (auto const& [bytes, kib] : { std::pair{ 1023, "0" }, std::pair{ 1024, "1" } }) {
        fs::path const folder = home.root() / std::to_string(bytes);
        write_text(folder / "orvane-launcher", std::string(static_cast<std::size_t>(bytes), 'x'));
        ASSERT_TRUE(register_uninstall_entry(folder, folder / "orvane-launcher", folder / "uninstall"));
        // The newline in the searched text pins the whole number, so 1 cannot match the start of
        // 10. It works because EstimatedSize is the last key and has no comma after it.
        EXPECT_NE(testing::file_text(home.entry()).find(std::string("\"EstimatedSize\": ") + kib + "\n"),
                  std::string::npos)
            << bytes;
    }
}

} // namespace
} // namespace orvane::setup
