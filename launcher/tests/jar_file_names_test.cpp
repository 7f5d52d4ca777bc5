/*
 * Checks which folder entries count as jar names, and that a folder that does not exist gives an
 * Io error instead of an empty list.
 */
#include "state/jar_file_names.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

TEST(ListJarFileNames, KeepsJarsAndDisabledJarsCaseSensitively)
{
    orvane::testing::TempDir dir;
    for (auto const* name : { "a.jar", "b.jar.disabled", "c.zip", "D.JAR" })
        std::ofstream(dir.path() / name) << "x";
    // A folder is listed too: the name decides, not the entry type.
    fs::create_directory(dir.path() / "e.jar");
    auto names = list_jar_file_names(dir.path()).value();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "a.jar", "b.jar.disabled", "e.jar" }));
    EXPECT_EQ(list_jar_file_names(dir.path() / "missing").error().kind(), core::ErrorKind::Io);
}
