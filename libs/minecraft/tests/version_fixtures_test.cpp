// Documents in the shapes the launcher meets: the vendor's old and new version documents, a Fabric profile and a
// document written by a Forge-style installer. Each must survive read, write and read again with nothing lost.
#include <orvane/minecraft/version.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace orvane;
using namespace orvane::minecraft;

namespace {

// A file that cannot be opened gives an empty string rather than an error, which is why
// `round_trip` checks for emptiness first.
std::string fixture(std::string_view name)
{
    // Binary mode keeps line endings as they are on every platform.
    std::ifstream file(std::string(ORVANE_MINECRAFT_TEST_DATA) + "/" + std::string(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Vendor keys that the record does not hold; they are meant to vanish on writing.
std::set<std::string, std::less<>> const dropped_keys
    = { "_comment_", "client_mappings", "complianceLevel", "minimumLauncherVersion", "releaseTime", "time" };

// Every value of `original` (bar the dropped keys) is in `written`; `written` may add nulls and defaults.
void expect_covers(json::Value const& original, json::Value const& written, std::string const& where)
{
    // A failed ASSERT returns from this call only, so after a mismatch in one member the caller
    // still goes on to its siblings.
    ASSERT_EQ(original.type(), written.type()) << where;
    if (original.is_object()) {
        for (auto const& member : original.members()) {
            // The names are skipped at whatever depth they occur, not just at the top of the
            // document.
            if (dropped_keys.contains(member.key))
                continue;
            auto const* kept = written.find(member.key);
            ASSERT_NE(kept, nullptr) << where << "." << member.key << " was lost";
            expect_covers(member.value, *kept, where + "." + member.key);
        }
    } else if (original.is_array()) {
        // Arrays, unlike objects, may not gain entries: both length and order must match, since
        // items are compared by index.
        ASSERT_EQ(original.items().size(), written.items().size()) << where;
        for (std::size_t i = 0; i < original.items().size(); ++i)
            expect_covers(original.items()[i], written.items()[i], where + "[" + std::to_string(i) + "]");
    } else {
        EXPECT_EQ(original, written) << where;
    }
}

// Uses EXPECT with explicit branches because ASSERT needs a function returning void. When the
// first read fails the caller gets a default record, and its own checks then run against that.
VersionJson round_trip(std::string_view name)
{
    auto const bytes = fixture(name);
    EXPECT_FALSE(bytes.empty()) << name;
    auto const version = parse_version_json(bytes);
    // The streamed text is evaluated only when the check fails, so `error()` is not called on a
    // successful result.
    EXPECT_TRUE(version) << name << ": " << version.error().text();
    if (!version)
        return {};
    auto const written = write_version_json(*version);
    auto const again = parse_version_json(written);
    EXPECT_TRUE(again) << name << ": " << again.error().text();
    if (again) {
        // Equal records show that reader and writer agree, but a key that both ignore would go
        // unnoticed. The comparison of the JSON trees below catches that.
        EXPECT_EQ(*again, *version) << name;
    }
    auto const original_tree = json::parse(bytes);
    auto const written_tree = json::parse(written);
    EXPECT_TRUE(original_tree && written_tree);
    if (original_tree && written_tree)
        expect_covers(*original_tree, *written_tree, std::string(name));
    return *version;
}

// Counts the entries that carry rules; the rest of the list are plain strings.
std::size_t conditional_count(std::vector<LaunchArg> const& arguments)
{
    std::size_t count = 0;
    for (auto const& argument : arguments)
        count += std::holds_alternative<Conditional>(argument) ? 1 : 0;
    return count;
}

} // namespace

TEST(VersionFixtures, LegacyDocumentKeepsSpaceSeparatedArgumentsAndNatives)
{
    auto const version = round_trip("legacy-1.7.10.json");
    // The old format has one space-separated string instead of argument lists, so exactly one of
    // the two members is set.
    EXPECT_FALSE(version.arguments);
    ASSERT_TRUE(version.minecraft_arguments);
    EXPECT_TRUE(version.minecraft_arguments->starts_with("--username ${auth_player_name}"));
    ASSERT_EQ(version.libraries.size(), 3u);
    EXPECT_EQ(version.libraries[1].downloads.classifiers.size(), 3u);
    // The `${arch}` placeholder must come through unexpanded, as reading a document does not
    // depend on the machine.
    EXPECT_EQ(version.libraries[2].natives.at("windows"), "natives-windows-${arch}");
    EXPECT_EQ(version.java_version, (JavaVersion { 8, "jre-legacy" }));
}

TEST(VersionFixtures, ModernDocumentKeepsArgumentOrderAndRules)
{
    auto const version = round_trip("modern-1.20.4.json");
    ASSERT_TRUE(version.arguments);
    EXPECT_EQ(version.arguments->game.size(), 25u);
    // With 25 entries and 3 conditional ones, 22 plain strings remain; the JVM list splits into 6
    // and 3 in the same way.
    EXPECT_EQ(conditional_count(version.arguments->game), 3u);
    EXPECT_EQ(version.arguments->jvm.size(), 9u);
    EXPECT_EQ(conditional_count(version.arguments->jvm), 3u);
    // Checking the last entry pins the order, and `std::get` throws if that entry is not a plain
    // string.
    EXPECT_EQ(std::get<std::string>(version.arguments->jvm.back()), "${classpath}");
    ASSERT_TRUE(version.logging && version.logging->client);
    EXPECT_EQ(version.logging->client->file.id, "client-1.12.xml");
    EXPECT_TRUE(version.downloads.server);
}

TEST(VersionFixtures, LoaderProfilesKeepTheirParentAndRepositories)
{
    auto const fabric = round_trip("fabric-loader-0.15.6-1.20.4.json");
    EXPECT_EQ(fabric.inherits_from, "1.20.4");
    ASSERT_EQ(fabric.libraries.size(), 4u);
    for (auto const& library : fabric.libraries) {
        // These libraries give only a repository address, so no artifact may be made up for them
        // while reading.
        EXPECT_EQ(library.url, "https://maven.example.invalid/");
        EXPECT_FALSE(library.downloads.artifact);
    }

    auto const forge = round_trip("forge-1.20.1-47.2.0.json");
    EXPECT_EQ(forge.inherits_from, "1.20.1");
    // An unset optional does not equal `Logging {}`, so this requires a logging object that is
    // present but has no client.
    EXPECT_EQ(forge.logging, Logging {});
    EXPECT_FALSE(forge.asset_index);
    ASSERT_EQ(forge.libraries.size(), 3u);
    EXPECT_EQ(forge.libraries[2].downloads.artifact->url, "");
    EXPECT_EQ(forge.arguments->jvm.size(), 14u);
}
