#include "commands/system/folder_opener.hpp"
#include "file_text.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using orvane::testing::file_text;
using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

// A stand-in for xdg-open: records its arguments, one per line, then exits with `exit_code`.
fs::path write_fake_opener(fs::path const& dir, int exit_code)
{
    auto const program = dir / "fake-opener";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/argv\"\nexit "
                           << exit_code << "\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

} // namespace

// The folder's name comes from the user's data: it must reach the opener as one argument, never as shell text.
TEST(XdgFolderOpener, HandsTheFolderOverAsOneArgument)
{
    orvane::testing::TempDir dir;
    auto const folder = dir.path() / "a b; touch pwned $(touch pwned2) 'q\"";
    fs::create_directories(folder);
    XdgFolderOpener opener({ .program = write_fake_opener(dir.path(), 0) });
    ASSERT_TRUE(opener.open_folder(folder));
    EXPECT_EQ(file_text(dir.path() / "argv"), "1\n" + folder.string() + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned2"));
}

TEST(XdgFolderOpener, ReportsAnOpenerThatFailsOrIsMissing)
{
    orvane::testing::TempDir dir;
    XdgFolderOpener failing({ .program = write_fake_opener(dir.path(), 3) });
    auto const failed = failing.open_folder(dir.path());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), core::ErrorKind::Other);
    EXPECT_EQ(failed.error().message(), "fake-opener could not open " + dir.path().string()
                                            + ": no program to open folders is installed (exit status 3)");
    // A file handed over for its own program is named as a file.
    auto const file = dir.path() / "world.mcworld";
    std::ofstream(file) << "PK";
    auto const file_failed = failing.open_file(file);
    ASSERT_FALSE(file_failed);
    EXPECT_EQ(file_failed.error().message(),
              "fake-opener could not open " + file.string() + ": no program to open files is installed (exit status 3)");

    XdgFolderOpener missing({ .program = dir.path() / "no-such-opener" });
    EXPECT_FALSE(missing.open_folder(dir.path()));
}
