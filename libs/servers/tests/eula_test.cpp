// eula.txt: what counts as accepted, and the launcher's own file, rewritten whole.
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/servers/eula.hpp>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::servers;

TEST(Eula, ReadingToleratesTheWaysPeopleWriteTheFile)
{
    struct Case {
        std::string_view text;
        bool accepted;
    };
    // Case and the spaces around key and value do not matter, and one true line is enough whether
    // a false line stands before or after it. Lines starting with # or ! are comments, and a stray
    // byte after "true" spoils the value.
    for (auto const& c : {
             Case { "eula=true\n", true },
             Case { "  EULA  =  TRUE  \n", true },
             Case { "eula=false\neula=true\n", true },
             Case { "eula=true\neula=false\n", true },
             Case { "#comment\r\neula=true\r\n", true },
             Case { "#eula=true\n", false },
             Case { "   #eula=true\n", false },
             Case { "!eula=true\n", false },
             Case { "eula=yes\n", false },
             Case { "eula=1\n", false },
             Case { "eula true\n", false },
             Case { "eula=false\n", false },
             Case { "eula=true\xff\n", false },
         }) {
        SCOPED_TRACE(c.text);
        // Each case gets its own folder, so no earlier file can affect the result.
        orvane::testing::TempDir dir;
        ASSERT_TRUE(core::write_file_bytes(dir.path() / "eula.txt", c.text));
        EXPECT_EQ(read_eula(dir.path()), c.accepted);
    }
    orvane::testing::TempDir empty;
    // A missing file reads as not accepted, and reading must not create it.
    EXPECT_FALSE(read_eula(empty.path()));
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "eula.txt"));
}

TEST(Eula, WritesTheFourLinesAndTwoAcceptsGiveIdenticalBytes)
{
    orvane::testing::TempDir dir;
    // Starts from an accepted file with an unknown line, so the exact comparison below proves that
    // the old content is replaced and not edited.
    ASSERT_TRUE(core::write_file_bytes(dir.path() / "eula.txt", "eula=true\nsomething else\n"));
    ASSERT_TRUE(write_eula(dir.path(), false));
    EXPECT_EQ(core::read_file_bytes(dir.path() / "eula.txt").value_or(""),
              "#By changing the setting below to TRUE you are indicating your agreement to the\n"
              "#Minecraft End User License Agreement (https://aka.ms/MinecraftEULA).\n"
              "#Written by Orvane Launcher on the user's instruction.\n"
              "eula=false\n");
    EXPECT_FALSE(read_eula(dir.path()));

    ASSERT_TRUE(write_eula(dir.path(), true));
    auto const first = core::read_file_bytes(dir.path() / "eula.txt").value_or("");
    // Accepting again must not change a byte, so nothing that varies between writes may enter the
    // text.
    ASSERT_TRUE(write_eula(dir.path(), true));
    EXPECT_EQ(core::read_file_bytes(dir.path() / "eula.txt").value_or(""), first);
    EXPECT_TRUE(read_eula(dir.path()));
    // Checked after three writes, none of which may leave a temporary file behind.
    EXPECT_TRUE(orvane::testing::temporary_files_in(dir.path()).empty());
}
