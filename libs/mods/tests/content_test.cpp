// Content kinds, file names and the search filters: the rules every content command shares.
#include <orvane/core/error.hpp>
#include <orvane/mods/content.hpp>
#include <orvane/mods/search_filters.hpp>

#include <gtest/gtest.h>

#include <string>

namespace orvane::mods {
namespace {

using core::ErrorKind;

// Matching is exact: capitals and surrounding spaces are refused. For shaders the plural is the
// folder name "shaderpacks", so neither "shaders" nor "shaderpack" is accepted.
TEST(ContentKinds, OnlyTheEightNamesReadAsAKind)
{
    struct Case {
        std::string_view text;
        std::optional<ContentKind> kind;
    };
    Case const cases[] = {
        { "mod", ContentKind::Mod },
        { "mods", ContentKind::Mod },
        { "resourcepack", ContentKind::ResourcePack },
        { "resourcepacks", ContentKind::ResourcePack },
        { "shader", ContentKind::Shader },
        { "shaderpacks", ContentKind::Shader },
        { "datapack", ContentKind::Datapack },
        { "datapacks", ContentKind::Datapack },
        { "Mods", std::nullopt },
        { " mod", std::nullopt },
        { "mod ", std::nullopt },
        { "shaderpack", std::nullopt },
        { "shaders", std::nullopt },
        { "modpack", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const kind = parse_content_kind(c.text);
        if (c.kind) {
            ASSERT_TRUE(kind);
            EXPECT_EQ(*kind, *c.kind);
            // The folder name a row stores reads back as the same kind.
            EXPECT_EQ(parse_content_kind(content_folder_name(*kind)), kind);
        } else {
            ASSERT_FALSE(kind);
            // The message quotes the input untouched, so " mod" keeps its leading space and the
            // empty string leaves nothing after the colon.
            EXPECT_EQ(kind.error(), core::CoreError::invalid_input("unknown content kind: " + std::string(c.text)));
        }
    }
}

// A path is the instance directory, the kind's folder, then the file name. Disabling appends
// ".disabled" after the existing ending, so example.zip becomes example.zip.disabled and the
// original name can still be read from it.
TEST(ContentFiles, PathsAndEndingsFollowTheKind)
{
    db::InstanceRow instance;
    instance.dir = "/data/instances/one";
    EXPECT_EQ(disabled_file_path(instance, ContentKind::Shader, "example.zip"),
              std::filesystem::path("/data/instances/one/shaderpacks/example.zip.disabled"));
    EXPECT_EQ(content_file_path(instance, ContentKind::ResourcePack, "a.zip"),
              std::filesystem::path("/data/instances/one/resourcepacks/a.zip"));

    struct Case {
        ContentKind kind;
        std::string_view name;
        bool accepted;
    };
    // Endings are compared without regard to case and need their dot, so "x.JAR" passes for a mod
    // but "jar" does not. A datapack may be a zip or a jar, while the other kinds shown accept
    // just one of the two.
    Case const cases[] = {
        { ContentKind::ResourcePack, "Pack.ZIP", true }, { ContentKind::Mod, "mod.zip", false },
        { ContentKind::Mod, "x.JAR", true },             { ContentKind::Datapack, "data.jar", true },
        { ContentKind::Datapack, "data.zip", true },     { ContentKind::Shader, "s.jar", false },
        { ContentKind::Mod, "jar", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(has_content_ending(c.kind, c.name), c.accepted);
    }
}

TEST(ContentFiles, FileNamesStayOneSafeComponent)
{
    // An empty refused field marks a name that must be accepted. For the others, message is only
    // the beginning of the expected text.
    struct Case {
        std::string name;
        std::optional<ErrorKind> refused;
        std::string_view message;
    };
    // The length limit lies between the two long rows: 196 letters plus ".jar" make 200 and pass,
    // 197 make 201 and fail. Reserved names are compared without case and as the whole part before
    // the dot, so "Com1.jar" is refused but "com10.jar" and "auxiliary.txt" are not. The bytes C2
    // 85 are the UTF-8 form of the control character U+0085; that literal is split because the hex
    // escape would otherwise take in the following "b".
    Case const cases[] = {
        { "sodium-0.5.jar", std::nullopt, "" },
        { " leading.jar", std::nullopt, "" },
        { std::string(196, 'a') + ".jar", std::nullopt, "" },
        { "con1", std::nullopt, "" },
        { "com10.jar", std::nullopt, "" },
        { "auxiliary.txt", std::nullopt, "" },
        { "   ", ErrorKind::InvalidInput, "the downloaded file has no name" },
        { "", ErrorKind::InvalidInput, "the downloaded file has no name" },
        { std::string(197, 'a') + ".jar", ErrorKind::InvalidInput, "file name is too long: " },
        { "..", ErrorKind::PathTraversal, ".." },
        { ".", ErrorKind::PathTraversal, "." },
        { "../evil.jar", ErrorKind::PathTraversal, "../evil.jar" },
        { "a\\b.jar", ErrorKind::PathTraversal, "a\\b.jar" },
        { "c:x.jar", ErrorKind::PathTraversal, "c:x.jar" },
        { "a\nb.jar", ErrorKind::InvalidInput, "file name contains control characters: " },
        { "a\xC2\x85" "b.jar", ErrorKind::InvalidInput, "file name contains control characters: " },
        { "\u202Erakj.exe", ErrorKind::InvalidInput, "file name contains bidirectional override characters" },
        { "a\u2066b.jar", ErrorKind::InvalidInput, "file name contains bidirectional override characters" },
        { "a.jar.", ErrorKind::InvalidInput, "file name ends with a dot or space: " },
        { "a.jar ", ErrorKind::InvalidInput, "file name ends with a dot or space: " },
        { "AUX.txt", ErrorKind::InvalidInput, "file name is reserved on Windows: " },
        { "Com1.jar", ErrorKind::InvalidInput, "file name is reserved on Windows: " },
        { "lpt0", ErrorKind::InvalidInput, "file name is reserved on Windows: " },
        { "CON", ErrorKind::InvalidInput, "file name is reserved on Windows: " },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const checked = validate_content_file_name(c.name);
        if (!c.refused) {
            EXPECT_TRUE(checked) << checked.error().message();
            // An accepted name has no error to inspect, so the checks below must be skipped.
            continue;
        }
        ASSERT_FALSE(checked);
        // The kind also pins which rule wins when several apply: ".." ends with a dot yet counts
        // as path traversal, and a name of spaces counts as missing, not as ending with a space.
        EXPECT_EQ(checked.error().kind(), *c.refused);
        EXPECT_TRUE(checked.error().text().starts_with(c.message)) << checked.error().text();
    }
}

TEST(ContentRows, FindersTakeTheFirstRowInListOrder)
{
    auto row = [](std::string kind, std::string file, std::optional<std::string> project) {
        db::ModRow r;
        // The id is put together before kind and file are moved from; after the moves both strings
        // would have unspecified contents.
        r.id = kind + file;
        r.kind = std::move(kind);
        r.filename = std::move(file);
        r.project_id = std::move(project);
        return r;
    };
    // The first two rows share a project and a file name and differ only in kind, so the lookups
    // below depend on list order or on kind alone.
    std::vector<db::ModRow> const rows { row("datapacks", "example.zip", "p"), row("mods", "example.zip", "p"),
                                         row("mods", "local.jar", std::nullopt) };
    // The project lookup takes no kind, so the datapack row wins simply by coming first.
    EXPECT_EQ(find_mod_by_project(rows, "p")->id, "datapacksexample.zip");
    // An empty project id must not match the local row, which has no project at all.
    EXPECT_FALSE(find_mod_by_project(rows, ""));
    // Here the kind matters: the datapack row with the same file name is passed over.
    EXPECT_EQ(find_mod_by_kind_and_file(rows, ContentKind::Mod, "example.zip")->id, "modsexample.zip");
    EXPECT_FALSE(find_mod_by_kind_and_file(rows, ContentKind::ResourcePack, "example.zip"));
}

TEST(SearchFilters, BlanksAndAnyMeanNoFilter)
{
    using Text = std::optional<std::string>;
    struct Case {
        std::string_view name;
        ContentKind kind;
        Text version;
        Text loader;
        SearchFilters expected;
    };
    // The two values are treated differently: the version keeps its padding, while the loader is
    // trimmed and lowercased. For a resource pack the loader is dropped and the version stays.
    Case const cases[] = {
        { "blank version", ContentKind::Mod, "   ", std::nullopt, { std::nullopt, std::nullopt } },
        { "padded version kept", ContentKind::Mod, " 1.20.1", std::nullopt, { " 1.20.1", std::nullopt } },
        { "loader trimmed and lowered", ContentKind::Mod, std::nullopt, " Fabric ", { std::nullopt, "fabric" } },
        { "any", ContentKind::Mod, std::nullopt, "ANY", { std::nullopt, std::nullopt } },
        { "empty loader", ContentKind::Mod, std::nullopt, "", { std::nullopt, std::nullopt } },
        { "not for resource packs", ContentKind::ResourcePack, "1.20.1", "fabric", { "1.20.1", std::nullopt } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalize_search_filters(c.kind, c.version, c.loader), c.expected);
    }
    // Packs have no kind to rule the loader out, so it is kept. The parentheses around the
    // expected value stop the macro from splitting it at the comma inside the braces.
    EXPECT_EQ(normalize_pack_filters(" ", " Quilt"), (SearchFilters { std::nullopt, "quilt" }));

    db::InstanceRow instance;
    instance.loader = "NeoForge";
    EXPECT_EQ(catalogue_loader_filter(instance, ContentKind::Mod), "neoforge");
    EXPECT_EQ(catalogue_loader_filter(instance, ContentKind::Shader), std::nullopt);
    // Mixed case shows that the name is lowercased before it is compared with the loaders that
    // give no filter.
    for (auto const* loader : { "Vanilla", "paper", "PURPUR" }) {
        instance.loader = loader;
        EXPECT_EQ(catalogue_loader_filter(instance, ContentKind::Mod), std::nullopt) << loader;
    }
}

} // namespace
} // namespace orvane::mods
