/*
 * Tests how Java runtimes are found, probed, sorted and picked, mostly without a real JDK. Shell
 * scripts at bin/java print the property listing of a runtime, and a JavaSearch with its own
 * folders and environment keeps the machine's runtimes out of the results. The first tests cover
 * the pure helpers for versions, property lines and picking; the next ones probe single programs,
 * and the last runs a whole detection over a tree of good, broken, hanging and repeated runtimes.
 */
#include <orvane/core/java_detect.hpp>

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <map>

using namespace orvane::core;
using namespace std::chrono_literals;
using orvane::testing::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr auto system_jdk = "/usr/lib/jvm/java-17-openjdk-amd64";

void write_script(fs::path const& file, std::string const& body)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// A runtime folder whose bin/java reports `version` and `home` as a JDK does, on standard error.
fs::path fake_runtime(fs::path const& folder, std::string const& version, std::optional<fs::path> home = {})
{
    // The quoted 'END' keeps the shell from expanding anything in the text. Without `home` the
    // script names its own folder as java.home; with it, the script passes itself off as a runtime
    // that lives elsewhere.
    write_script(folder / "bin/java",
        fmt::format("cat >&2 <<'END'\nProperty settings:\n    java.home = {}\n    java.vendor = Fake Vendor\n"
                    "    java.version = {}\n    os.arch = amd64\n\nopenjdk version \"{}\"\nEND\n",
            home.value_or(folder).string(), version, version));
    return folder / "bin/java";
}

JavaSearch search_in(std::map<std::string, std::string> environment)
{
    JavaSearch search;
    // Cleared so that JDKs installed on the test machine cannot turn up in the results.
    search.system_dirs = {};
    // The lambda owns the map, so the search can outlive this call. A name not in the map reads as
    // unset, which hides the real PATH and JAVA_HOME.
    search.environment = [environment = std::move(environment)](std::string const& name) -> std::optional<std::string> {
        if (auto const found = environment.find(name); found != environment.end())
            return found->second;
        return std::nullopt;
    };
    return search;
}

std::vector<std::pair<std::string, std::string>> paths_and_sources(std::vector<JavaRuntime> const& runtimes)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto const& runtime : runtimes)
        out.emplace_back(runtime.path, runtime.source);
    return out;
}

} // namespace

TEST(JavaMajorVersion, ReadsOldAndNewSchemes)
{
    struct Case {
        std::string_view text;
        std::uint32_t major;
    };
    // A leading "1." hands over to the second number, so "1.8.0_392" is 8, while a bare "1" stays
    // 1 and "1.x" is 0. "99999999999" does not fit in 32 bits and gives 0 rather than a wrapped
    // number.
    for (auto const [text, major] : { Case { "1.8.0_392", 8 }, Case { "17.0.9", 17 }, Case { "21", 21 },
             Case { "23-ea", 23 }, Case { "1", 1 }, Case { "", 0 }, Case { "abc", 0 }, Case { "1.x", 0 },
             Case { " 11.0.2 ", 11 }, Case { "99999999999", 0 } }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(java_major_version(text), major);
    }
}

TEST(PropertyLineValue, TakesTheFirstMatchingLineOnly)
{
    EXPECT_EQ(property_line_value("    java.version = 17.0.9\r\n", "java.version"), "17.0.9");
    // The first line with the key settles the answer: its value is blank, so the 21 on the next
    // line is not used.
    EXPECT_EQ(property_line_value("java.version =   \njava.version = 21\n", "java.version"), std::nullopt);
    EXPECT_EQ(property_line_value("java.versions = 1\n", "java.version"), std::nullopt);
    // The equals sign needs its spaces; without them the line is no match.
    EXPECT_EQ(property_line_value("java.version=17\n", "java.version"), std::nullopt);
}

TEST(PickJavaForMajor, PrefersExactThenNearestNewerThenNearestOlder)
{
    auto const runtime = [](std::uint32_t major, std::string path) { return JavaRuntime { std::move(path), "", major, "", "", "" }; };
    std::vector const seventeens_and_21 { runtime(17, "a"), runtime(17, "b"), runtime(21, "c") };
    // No 19 here, so the nearest newer one, 21, wins over 17.
    EXPECT_EQ(pick_java_for_major(seventeens_and_21, 19)->path, "c");
    // Among equal majors the first in the list is taken, so the order of the list matters.
    EXPECT_EQ(pick_java_for_major(seventeens_and_21, 17)->path, "a");
    // Newer beats closer: 17 is six away from 11 and 8 only three, yet 17 is picked.
    EXPECT_EQ(pick_java_for_major({ runtime(8, "x"), runtime(17, "y") }, 11)->path, "y");
    // Nothing is as new as 21, so the highest older major, 11, is used, and the first of the two.
    EXPECT_EQ(pick_java_for_major({ runtime(8, "x"), runtime(11, "z"), runtime(11, "w") }, 21)->path, "z");
    EXPECT_EQ(pick_java_for_major({}, 17), std::nullopt);
}

TEST(ProbeJava, ReadsTheMachinesOpenJdk17)
{
    // The one test that needs a real JDK; it is skipped on machines without it.
    if (!fs::exists(fs::path(system_jdk) / "bin/java"))
        GTEST_SKIP() << "OpenJDK 17 is not installed";
    auto const runtime = probe_java(fs::path(system_jdk) / "bin/java", "PATH");
    ASSERT_TRUE(runtime);
    EXPECT_TRUE(runtime->version.starts_with("17.")) << runtime->version;
    EXPECT_EQ(runtime->major, 17U);
    EXPECT_EQ(runtime->source, "PATH");
    EXPECT_EQ(fs::path(runtime->path), fs::path(system_jdk) / "bin/java");
    EXPECT_NE(runtime->vendor, "unknown");
    EXPECT_NE(runtime->arch, "unknown");
}

TEST(ProbeJava, SkipsWhatIsNotARuntime)
{
    TempDir dir;
    write_script(dir.path() / "no-version/bin/java", "echo 'java.vendor = Nobody' >&2\n");
    // exec turns the shell into sleep, so ending the child ends the sleep too, with no grandchild
    // left holding the output open.
    write_script(dir.path() / "hangs/bin/java", "exec sleep 30\n");
    EXPECT_EQ(probe_java(dir.path() / "no-version/bin/java", "PATH"), std::nullopt);
    EXPECT_EQ(probe_java(dir.path() / "missing/bin/java", "PATH"), std::nullopt);
    // The limit of 200 ms ends the probe long before the 30 seconds are over.
    EXPECT_EQ(probe_java(dir.path() / "hangs/bin/java", "PATH", 200ms), std::nullopt);
}

TEST(ProbeJava, KeepsTheProbedPathWhenItsHomeHasNoJava)
{
    TempDir dir;
    // The reported home, "elsewhere", is never created, so it has no bin/java to point to.
    auto const java = fake_runtime(dir.path() / "jdk", "11.0.2", dir.path() / "elsewhere");
    auto const runtime = probe_java(java, "JAVA_HOME");
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->path, java.string());
    EXPECT_EQ(runtime->vendor, "Fake Vendor");
    EXPECT_EQ(runtime->arch, "amd64");
}

TEST(DetectJavaRuntimes, ListsEachRuntimeOnceSortedWithOneFromPath)
{
    TempDir dir;
    auto const own = dir.path() / "data/java";
    auto const jvm = dir.path() / "jvm";
    auto const jdk8 = fake_runtime(jvm / "jdk8", "1.8.0_392");
    auto const jdk17_10 = fake_runtime(jvm / "jdk17b", "17.0.10");
    auto const jdk17_2 = fake_runtime(own / "jdk17a", "17.0.2");
    auto const jdk21 = fake_runtime(dir.path() / "home21", "21.0.1");
    // A second way to jdk17b, which must not add a second entry.
    fs::create_directory_symlink(jvm / "jdk17b", jvm / "zz-alias-of-jdk17b");
    write_script(jvm / "broken/bin/java", "echo nothing here >&2\n");
    write_script(jvm / "hung/bin/java", "exec sleep 30\n");
    // Two PATH folders with a java: only the first is probed, and it is the JAVA_HOME runtime found again.
    auto const path_first = fake_runtime(dir.path() / "path1", "25", dir.path() / "home21");
    auto const path_second = fake_runtime(dir.path() / "path2", "22");

    // The empty and relative PATH entries and the folder without a java are passed over, which
    // makes path1 the first one that counts.
    auto search = search_in({ { "JAVA_HOME", (dir.path() / "home21").string() },
        { "PATH", fmt::format("::relative/bin:{}:{}:{}", (dir.path() / "empty").string(),
                      (dir.path() / "path1/bin").string(), (dir.path() / "path2/bin").string()) } });
    search.launcher_dirs = { own };
    search.system_dirs = { jvm, dir.path() / "missing" };
    // Bounds the wait for the hung script; the other scripts must answer within it too.
    search.probe_time_limit = 2s;

    // Newest major first, then by version text. The 21 keeps the source JAVA_HOME although PATH
    // leads to it as well, and path1's own claim to be version 25 does not show.
    std::vector<std::pair<std::string, std::string>> const expected {
        { jdk21.string(), "JAVA_HOME" },
        { jdk17_10.string(), "System" }, // "17.0.10" sorts before "17.0.2" byte by byte.
        { jdk17_2.string(), "Orvane Launcher" },
        { jdk8.string(), "System" },
    };
    EXPECT_EQ(paths_and_sources(detect_java_runtimes(search)), expected);

    // With JAVA_HOME unset and path2 in front, its 22 is now the PATH runtime and path1 is not
    // listed.
    search.environment = [&](std::string const& name) -> std::optional<std::string> {
        if (name == "PATH")
            return (dir.path() / "path2/bin").string() + ":" + (dir.path() / "path1/bin").string();
        return std::nullopt;
    };
    search.system_dirs = {};
    auto const with_path = detect_java_runtimes(search);
    // The other entry is jdk17a, as launcher_dirs is still set.
    ASSERT_EQ(with_path.size(), 2U);
    EXPECT_EQ(with_path[0].path, path_second.string());
    EXPECT_EQ(with_path[0].source, "PATH");
    EXPECT_EQ(with_path[0].major, 22U);
}
