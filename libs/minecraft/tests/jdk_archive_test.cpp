/*
 * Packs small tar.gz archives from lists of entries, unpacks them with extract_jdk_archive and
 * checks both the returned path or error and what lies on disk afterwards. The fixture holds a
 * temporary folder with one archive path and one target folder, and its extract method joins the
 * two steps. Entries unpacked before a failure stay on disk, so a test that calls extract again
 * first removes java_dir; otherwise files of the earlier run could satisfy or spoil the next
 * check. File systems with fewer abilities are imitated by making single system calls fail.
 */
#include "system_call_filter.hpp"
#include "tar_writer.hpp"
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/error.hpp>
#include <orvane/minecraft/jdk_archive.hpp>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/syscall.h>

using namespace orvane;
using namespace orvane::minecraft;
using orvane::testing::TarEntry;
using orvane::testing::TarKind;
namespace fs = std::filesystem;

namespace {

// Five folder levels, so that the name's length is what counts and not the file system's limit on one part.
std::string name_of_length(std::size_t length)
{
    // The four folders take 4 * 205 = 820 characters, slashes included, and the file name fills
    // the rest: 1024 gives 204 'f's and 1025 gives 205. A length below 820 would wrap the unsigned
    // subtraction in the return line.
    std::string name = std::string(204, 'd') + '/' + std::string(204, 'd') + '/' + std::string(204, 'd') + '/'
        + std::string(204, 'd') + '/';
    return name + std::string(length - name.size(), 'f');
}

// The shared ground of the tests below; googletest builds a new fixture for each test, so no test
// sees another's files.
class ExtractJdkTest : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    orvane::testing::TempDir temp;
    fs::path archive = temp.path() / "downloads" / "jdk.tar.gz";
    fs::path java_dir = temp.path() / "java";

    // Each call writes the entries to the same archive path before unpacking. Tests pass their own
    // limits only to reach a size limit with a few bytes.
    Result<fs::path> extract(std::vector<TarEntry> const& entries, core::UnpackLimits limits = jdk_archive_limits)
    {
        orvane::testing::write_tar_gz(archive, entries);
        return extract_jdk_archive(archive, java_dir, "jdk-21", limits);
    }

    // A folder that was never made counts as empty, so the check holds whether or not the unpack
    // created java_dir before it failed.
    bool java_dir_is_empty() const
    {
        std::error_code ec;
        return !fs::exists(java_dir, ec) || fs::is_empty(java_dir, ec);
    }
};

TEST_F(ExtractJdkTest, UnpacksFilesModesAndInsideLinks)
{
    // An entry gives name, content, kind, mode and link target, in that order. The two odd modes
    // carry a special bit each: 04755 is 0755 with setuid, 02644 is 0644 with setgid.
    auto const java = extract({ { "jdk-21/", "", TarKind::Folder, 0755 },
        { "jdk-21/bin/java", "ELF", TarKind::File, 04755 }, { "jdk-21/lib/libjvm.so", "lib", TarKind::File, 02644 },
        { "jdk-21/legal/java.base/LICENSE", "GPL" },
        { "jdk-21/legal/java.desktop/LICENSE", "", TarKind::Symlink, 0777, "../java.base/LICENSE" } });
    ASSERT_TRUE(java) << java.error().message();
    EXPECT_EQ(*java, java_dir / "jdk-21" / "bin" / "java");
    EXPECT_EQ(fs::status(*java).permissions(), static_cast<fs::perms>(0755)); // setuid dropped, exec kept.
    // permissions() also reports the special bits, so equality with 0644 shows that setgid is gone
    // and not merely that the lower nine bits fit.
    EXPECT_EQ(fs::status(java_dir / "jdk-21" / "lib" / "libjvm.so").permissions(), static_cast<fs::perms>(0644));
    // Read through the link: from legal/java.desktop, "../java.base/LICENSE" leads to
    // legal/java.base/LICENSE, which holds "GPL".
    EXPECT_EQ(core::read_file_bytes(java_dir / "jdk-21" / "legal" / "java.desktop" / "LICENSE").value_or(""), "GPL");
    // The content alone would also fit a copy; is_symlink looks at the entry itself and tells the
    // two apart.
    EXPECT_TRUE(fs::is_symlink(java_dir / "jdk-21" / "legal" / "java.desktop" / "LICENSE"));
}

// A java folder on FAT or exFAT: no change of mode, no link. The runtime still unpacks there: the disk's own
// mode stands (it shows the execute bits bin/java needs), and a link to a file becomes a copy of that file, also
// when the link comes before it or leads to another link. A link to a folder cannot be held there and is named.
TEST_F(ExtractJdkTest, WhereTheDiskKeepsNoModesAndNoLinksTheRuntimeStillUnpacks)
{
    // Both ways of making a symbolic link are refused, so the result does not depend on which of
    // the two calls the unpack ends up using.
    std::vector<orvane::testing::Refusal> const refusals { { SYS_fchmod, EPERM }, { SYS_symlink, EPERM },
                                                            { SYS_symlinkat, EPERM } };
    // Declared outside the lambda, which fills it by reference, so that the unpack's own result
    // can be checked apart from whether the run with refusals worked.
    Result<fs::path> java;
    ASSERT_TRUE(orvane::testing::run_with_refusals(refusals, [&] {
        // The links form a chain, java.sql to java.desktop to java.base, and the file at its end
        // comes last. Copying in the order of the entries would find nothing to copy, so the links
        // can be settled only once the files are there.
        java = extract({ { "jdk-21/legal/java.sql/LICENSE", "", TarKind::Symlink, 0777, "../java.desktop/LICENSE" },
                         { "jdk-21/legal/java.desktop/LICENSE", "", TarKind::Symlink, 0777, "../java.base/LICENSE" },
                         { "jdk-21/bin/java", "ELF", TarKind::File, 0755 },
                         { "jdk-21/legal/java.base/LICENSE", "GPL" } });
    }));
    ASSERT_TRUE(java) << java.error().message();
    EXPECT_EQ(*java, java_dir / "jdk-21" / "bin" / "java");
    for (auto const* module : { "java.desktop", "java.sql" }) {
        auto const license = java_dir / "jdk-21" / "legal" / module / "LICENSE";
        EXPECT_FALSE(fs::is_symlink(license)) << module;
        EXPECT_EQ(core::read_file_bytes(license).value_or(""), "GPL") << module;
    }

    fs::remove_all(java_dir);
    Result<fs::path> folder_link;
    ASSERT_TRUE(orvane::testing::run_with_refusals(refusals, [&] {
        // conf/security has no entry of its own; it is a folder only because the file x lies in
        // it. The link from lib, "../conf/security", must still be recognised as leading to a
        // folder.
        folder_link = extract({ { "jdk-21/bin/java", "ELF", TarKind::File, 0755 },
                                { "jdk-21/conf/", "", TarKind::Folder },
                                { "jdk-21/conf/security/x", "x" },
                                { "jdk-21/lib/security", "", TarKind::Symlink, 0777, "../conf/security" } });
    }));
    ASSERT_FALSE(folder_link);
    EXPECT_EQ(folder_link.error(), core::CoreError::invalid_input(
        "jdk-21/lib/security links to a folder, which this disk cannot hold as a link"));

    fs::remove_all(java_dir);
    Result<fs::path> circle;
    ASSERT_TRUE(orvane::testing::run_with_refusals(refusals, [&] {
        // a leads to b and b back to a, so following them never reaches a file. The unpack has to
        // end with an error, and it names the first of the two links.
        circle = extract({ { "jdk-21/bin/java", "ELF", TarKind::File, 0755 },
                           { "jdk-21/legal/a", "", TarKind::Symlink, 0777, "b" },
                           { "jdk-21/legal/b", "", TarKind::Symlink, 0777, "a" } });
    }));
    ASSERT_FALSE(circle);
    EXPECT_EQ(circle.error(), core::CoreError::invalid_input(
        "jdk-21/legal/a links to no file of the JDK, which this disk cannot hold as a link"));
}

TEST_F(ExtractJdkTest, FindsJavaAtTheRootOrReportsItMissing)
{
    // No top folder here: java is accepted directly under java_dir as well as one folder down.
    auto const at_root = extract({ { "bin/java", "ELF", TarKind::File, 0755 } });
    ASSERT_TRUE(at_root) << at_root.error().message();
    EXPECT_EQ(*at_root, java_dir / "bin" / "java");

    fs::remove_all(java_dir);
    // The archive itself is well formed, so the failure is not_found and not invalid input.
    auto const folders_only = extract({ { "jdk-21/", "", TarKind::Folder }, { "jdk-21/bin/", "", TarKind::Folder } });
    ASSERT_FALSE(folders_only);
    EXPECT_EQ(folders_only.error(), core::CoreError::not_found("java inside the downloaded JDK"));
    EXPECT_FALSE(fs::exists(java_dir / "jdk-21")); // Folder entries make no folders.
}

TEST_F(ExtractJdkTest, HostileNamesAreRefusedAndEarlierEntriesStay)
{
    // One name for each rule: a ".." part, an absolute path, a drive prefix, an empty part, a "."
    // part, backslashes, and a length one over the limit of 1024.
    for (std::string const& name : std::vector<std::string> { "jdk-21/../evil.so", "/etc/evil.so", "C:/x",
             "a//b", "a/./b", "jdk-21\\..\\..\\evil",
             name_of_length(1025) }) {
        // Cut to 40 characters so that the name of 1025 does not flood the test output.
        SCOPED_TRACE(name.substr(0, 40));
        fs::remove_all(java_dir);
        // The good entry comes first on purpose: the refusal stops the unpack at the second entry
        // and does not roll back the first.
        auto const result = extract({ { "jdk-21/first", "kept" }, { name, "escaped" } });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), core::ErrorKind::PathTraversal);
        EXPECT_EQ(core::read_file_bytes(java_dir / "jdk-21" / "first").value_or(""), "kept");
        EXPECT_FALSE(fs::exists(temp.path() / "evil.so"));
        // Where "jdk-21\\..\\..\\evil" would land if backslashes counted as separators: two levels
        // up from java/jdk-21 is the temporary folder.
        EXPECT_FALSE(fs::exists(temp.path() / "evil"));
    }
    fs::remove_all(java_dir);
    auto const longest = extract({ { name_of_length(1024), "longest name allowed" } });
    ASSERT_FALSE(longest); // No java in it, but the name itself passes.
    EXPECT_EQ(longest.error().kind(), core::ErrorKind::NotFound);
}

TEST_F(ExtractJdkTest, LinksMustStayInside)
{
    // ok tells whether the link itself is accepted; the unpack as a whole fails either way.
    struct Case {
        std::string name;
        std::string link;
        bool ok;
    };
    // A target is judged from the folder that holds the link. For jdk-21/home, ".." is java_dir
    // itself, which still counts as inside; for jdk-21/l, "../../outside" climbs one level above
    // it. "x/y" passes although nothing lies there, so a target need not exist. An empty target is
    // refused.
    for (auto const& [name, link, ok] : { Case { "jdk-21/legal/a/L", "../b/L", true },
             Case { "jdk-21/home", "..", true }, Case { "jdk-21/lib/l", "x/y", true },
             Case { "jdk-21/l", "../../outside", false }, Case { "l", "/etc/passwd", false },
             Case { "jdk-21/lib/l", "a/../../../outside", false }, Case { "l", "", false } }) {
        SCOPED_TRACE(name + " -> " + link);
        fs::remove_all(java_dir);
        auto const result = extract({ { name, "", TarKind::Symlink, 0777, link } });
        ASSERT_FALSE(result); // No java in these archives.
        if (ok) {
            // NotFound comes only from the search for java after unpacking, so it proves that the
            // link was accepted.
            EXPECT_EQ(result.error().kind(), core::ErrorKind::NotFound);
            // The link keeps its text as given in the archive; it is not rewritten to an absolute
            // or shortened path.
            EXPECT_EQ(fs::read_symlink(java_dir / name), fs::path(link));
        } else {
            EXPECT_EQ(result.error(), core::CoreError::invalid_input(name + " links outside the JDK"));
            // symlink_status does not follow the link. Plain exists(path) would report a dangling
            // link as absent and let a wrongly written one pass.
            EXPECT_FALSE(fs::exists(fs::symlink_status(java_dir / name)));
        }
    }
}

TEST_F(ExtractJdkTest, NothingIsWrittenThroughALink)
{
    // A link to its own folder, then a file under it whose "../" would climb out of the target if followed.
    auto const result = extract({ { "jdk-21/self", "", TarKind::Symlink, 0777, "." },
        { "jdk-21/self/bin/java", "ELF", TarKind::File, 0755 } });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), core::CoreError::invalid_input("jdk-21/self/bin/java would be written through a link"));
    // Through the link, self/bin/java would land in jdk-21/bin. That folder's absence shows that
    // not even the parent folders were made before the refusal.
    EXPECT_FALSE(fs::exists(java_dir / "jdk-21" / "bin"));
}

TEST_F(ExtractJdkTest, RefusesHardLinksAndPipes)
{
    for (auto const kind : { TarKind::HardLink, TarKind::Fifo }) {
        fs::remove_all(java_dir);
        // The hard link points at an entry that was just unpacked, so it is refused for its kind
        // and not for a missing target.
        auto const result = extract({ { "jdk-21/first", "kept" }, { "jdk-21/odd", "", kind, 0644, "jdk-21/first" } });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "jdk-21/odd is a hard link, device or pipe, which a JDK does not hold");
        EXPECT_FALSE(fs::exists(fs::symlink_status(java_dir / "jdk-21" / "odd")));
    }
}

TEST_F(ExtractJdkTest, SizeLimitsStopTheUnpack)
{
    // The second value is the limit for one file and the third the limit for all files together,
    // both in bytes.
    core::UnpackLimits const limits { 100, 10, 15 };
    // a has exactly 10 bytes and passes; b has 11 and is refused. Together they would also break
    // the total of 15, but the per-file limit is the one reported.
    auto const too_big = extract({ { "jdk-21/a", "0123456789" }, { "jdk-21/b", "0123456789x" } }, limits);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error(), core::CoreError::invalid_input("jdk-21/b is larger than the per-file limit"));
    EXPECT_FALSE(fs::exists(java_dir / "jdk-21" / "b"));

    fs::remove_all(java_dir);
    // Each file keeps to the limit of 10, but 10 + 10 = 20 exceeds 15.
    auto const too_much = extract({ { "jdk-21/a", "0123456789" }, { "jdk-21/b", "0123456789" } }, limits);
    ASSERT_FALSE(too_much);
    EXPECT_EQ(too_much.error(), core::CoreError::invalid_input("the downloaded JDK expands beyond the size limit"));
    EXPECT_EQ(core::read_file_bytes(java_dir / "jdk-21" / "b").value_or(""), "0123456789"); // The file that crossed the total stays.
}

// The real limit: a hostile archive with one entry too many is refused before a single file is written.
TEST_F(ExtractJdkTest, EntryCountLimitIsCheckedBeforeWriting)
{
    // One file and 99,999 folder entries make exactly 100,000, the highest count accepted. Folder
    // entries count although they create nothing, which also keeps the test from filling the disk.
    std::vector<TarEntry> entries { { "jdk-21/bin/java", "ELF", TarKind::File, 0755 } };
    for (int index = 1; index < 100'000; ++index)
        entries.push_back({ "jdk-21/d" + std::to_string(index) + "/", "", TarKind::Folder, 0755 });
    auto const accepted = extract(entries);
    ASSERT_TRUE(accepted) << accepted.error().message();

    fs::remove_all(java_dir);
    entries.push_back({ "jdk-21/one-too-many/", "", TarKind::Folder, 0755 });
    auto const refused = extract(entries);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), core::CoreError::invalid_input("the downloaded JDK has too many entries"));
    // bin/java is the first entry, so counting while unpacking would have left it here.
    EXPECT_TRUE(java_dir_is_empty());
}

TEST_F(ExtractJdkTest, UnreadableArchivesFailClearly)
{
    // Calls the function directly, since the fixture's extract would first write a valid archive.
    auto const missing = extract_jdk_archive(temp.path() / "absent.tar.gz", java_dir, "jdk-21");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::Io);
    EXPECT_EQ(missing.error().path(), temp.path() / "absent.tar.gz");

    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next line reads it.
    std::ofstream(temp.path() / "junk.tar.gz") << "this is not an archive at all, just some words";
    auto const junk = extract_jdk_archive(temp.path() / "junk.tar.gz", java_dir, "jdk-21");
    ASSERT_FALSE(junk);
    EXPECT_EQ(junk.error().kind(), core::ErrorKind::InvalidInput);
    // Only the start is fixed; the detail after the colon is left open.
    EXPECT_TRUE(junk.error().text().starts_with("the downloaded JDK is not a tar.gz archive: "));
    EXPECT_TRUE(java_dir_is_empty());
}

} // namespace
