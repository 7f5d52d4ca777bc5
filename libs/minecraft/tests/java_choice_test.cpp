/*
 * Checks the order in which resolve_java picks a Java path: the instance's own path, then the one
 * from settings, then the detected runtimes filtered by required major. A set instance path is
 * final, so if its file is gone the call refuses instead of moving on. An unusable settings path
 * is passed over silently. Refusals carry a code and a message, and the tests compare both where
 * the wording matters.
 */
#include "temp_dir.hpp"

#include <orvane/minecraft/java_choice.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane;
using namespace orvane::minecraft;
namespace fs = std::filesystem;

namespace {

// Takes the major before the version, while JavaRuntime is filled with the version first.
core::JavaRuntime runtime(std::string path, std::uint32_t major, std::string version)
{
    return { std::move(path), std::move(version), major, "Eclipse Adoptium", "amd64", "PATH" };
}

// Two runtimes share major 17 so that the tests also cover a tie; 17a is both listed first and the
// higher version.
std::vector<core::JavaRuntime> const detected { runtime("/jvm/8/bin/java", 8, "1.8.0_392"),
    runtime("/jvm/17a/bin/java", 17, "17.0.9"), runtime("/jvm/17b/bin/java", 17, "17.0.2") };

} // namespace

TEST(ResolveJava, ChoosesDetectedRuntimeByMajor)
{
    struct Case {
        std::uint32_t required;
        std::string path; // Empty: refused.
        std::string code;
    };
    // Required 16 has no exact match and gets 17, so a newer major is acceptable. Required 21
    // exceeds all the majors detected and is refused.
    for (auto const& [required, path, code] : { Case { 16, "/jvm/17a/bin/java", "" },
             Case { 17, "/jvm/17a/bin/java", "" }, Case { 8, "/jvm/8/bin/java", "" },
             Case { 21, "", "java_too_old" } }) {
        SCOPED_TRACE(required);
        auto const chosen = resolve_java({ std::nullopt, std::nullopt, detected, required });
        if (path.empty()) {
            ASSERT_FALSE(chosen);
            EXPECT_EQ(chosen.error().code, code);
        } else {
            ASSERT_TRUE(chosen) << chosen.error().message;
            EXPECT_EQ(*chosen, path);
        }
    }
}

TEST(ResolveJava, TooOldNamesTheNearestRuntime)
{
    auto const chosen = resolve_java({ std::nullopt, std::nullopt, detected, 21 });
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error(),
              (Refusal { "java_too_old",
                  "Java 17 (17.0.9) is too old: this Minecraft version needs Java 21. Install a newer JDK and select "
                  "it in Settings." }));
}

TEST(ResolveJava, NothingDetectedNamesTheRequiredMajor)
{
    // An empty list gets its own code, because there is no runtime to call too old.
    auto const chosen = resolve_java({ std::nullopt, std::nullopt, {}, 21 });
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().code, "java_not_found");
    EXPECT_NE(chosen.error().message.find("Java 21"), std::string::npos);
    EXPECT_NE(chosen.error().message.find("Settings"), std::string::npos);
}

TEST(ResolveJava, InstancePathIsNeverReplaced)
{
    orvane::testing::TempDir temp;
    auto const java = temp.path() / "java";
    // The temporary stream closes at the end of this statement, so the file exists before
    // resolve_java looks for it.
    std::ofstream(java) << "#!/bin/sh\n";
    auto const deleted = (temp.path() / "deleted-java").string();

    // The stub reports no version and 21 is required, yet the path is kept: an instance path is
    // not checked against the major.
    auto const kept = resolve_java({ java.string(), std::nullopt, detected, 21 });
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, java.string());

    // Both the settings path and a detected 17 would satisfy this request, which proves that
    // neither replaces the missing instance path.
    auto const missing = resolve_java({ deleted, java.string(), detected, 17 });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              (Refusal { "java_missing",
                  "the Java runtime configured for this instance no longer exists: " + deleted }));
}

TEST(ResolveJava, UnusableSettingsPathIsIgnored)
{
    orvane::testing::TempDir temp;
    auto const java = temp.path() / "java";
    std::ofstream(java) << "#!/bin/sh\n";

    // Unset, empty, a directory and a nonexistent path must all fall through to the detected 17.
    for (std::optional<std::string> settings : { std::optional<std::string> {}, std::optional<std::string> { "" },
             std::optional<std::string> { temp.path().string() }, std::optional<std::string> { "/no/such/java" } }) {
        SCOPED_TRACE(settings.value_or("<none>"));
        auto const chosen = resolve_java({ std::nullopt, settings, detected, 17 });
        ASSERT_TRUE(chosen);
        EXPECT_EQ(*chosen, "/jvm/17a/bin/java");
    }
    // An empty instance path counts as unset, unlike a deleted one. With nothing detected, only
    // the settings path can give this result.
    auto const from_settings = resolve_java({ std::string(), java.string(), {}, 21 });
    ASSERT_TRUE(from_settings);
    EXPECT_EQ(*from_settings, java.string());
}
