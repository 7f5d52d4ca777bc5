/*
 * Checks that the JSON manifest of an exported pack is read, refused and written exactly. The
 * first test parses small documents and compares either success or the full error text with its
 * column, then looks at what a successful read leaves in the fields. The second writes a filled
 * manifest, compares every byte of the text, and parses that same text back to an equal manifest.
 */
#include <orvane/minecraft/archive_manifest.hpp>
#include <orvane/minecraft/loader.hpp>

#include <gtest/gtest.h>

using namespace orvane::minecraft;

TEST(ArchiveManifest, ReadsAndRefusesByTheFormatRules)
{
    // With the opening brace these fields fill columns 1 to 136, so an extra field has its comma
    // at 137. For the added notes field the last letter of null is then column 149. Changing a
    // value here shifts the columns expected below.
    constexpr std::string_view required = R"("format":1,"appVersion":"1.0.0","exportedAt":"2024-05-06T07:08:09Z",)"
                                          R"("name":"Pack","mcVersion":"1.20.1","loader":"forge","memoryMb":2048)";
    auto const with_required
        = [&](std::string_view extra) { return "{" + std::string(required) + std::string(extra) + "}"; };
    struct Case {
        std::string text;
        std::string_view error; // "read" when the document reads
    };
    // An unknown key is skipped, while a known key given twice is refused at the closing quote of
    // its second name. A bad value is reported at its last character: in {"format":-1} the digit 1
    // is column 12. A missing field is reported at the closing brace, here column 45, and only one
    // of those missing is named.
    Case const cases[] = {
        { with_required(""), "read" },
        { with_required(R"(,"loaderVersion":null,"id":"skipped")"), "read" },
        { R"({"format":2,"appVersion":"9","exportedAt":"x","name":"n","mcVersion":"m","loader":"Fabric","memoryMb":1})",
            "read" },
        { R"({"format":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 12" },
        { R"({"format":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 13" },
        { R"({"format":1,"exportedAt":"x","mcVersion":"m"})", "missing field `appVersion` at line 1 column 45" },
        { with_required(R"(,"notes":null)"), "invalid type: null, expected a string at line 1 column 149" },
        { with_required(R"(,"loader":"forge")"), "duplicate field `loader` at line 1 column 145" },
        { with_required(R"(,"jvmArgs":"-Xmx1G")"),
            "invalid type: string \"-Xmx1G\", expected a sequence at line 1 column 155" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const manifest = parse_archive_manifest(c.text);
        EXPECT_EQ(manifest ? "read" : manifest.error().text(), c.error);
    }

    // The reader keeps the loader as text and leaves judging `format` to the import.
    auto const newer = parse_archive_manifest(cases[2].text);
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->format, 2u);
    EXPECT_EQ(newer->loader, "Fabric");
    EXPECT_FALSE(newer->loader_version);
    EXPECT_TRUE(newer->jvm_args.empty());
    EXPECT_EQ(newer->notes, "");
}

TEST(ArchiveManifest, WritesAllTenKeysAndReadsThemBack)
{
    // format, loader_version and notes are left alone, so the 1, the null and the empty string in
    // the expected text come from the defaults.
    ArchiveManifest manifest;
    manifest.app_version = "1.0.0";
    manifest.exported_at = "2024-05-06T07:08:09Z";
    manifest.name = "Pack \xC3\xA9\x1f";
    manifest.mc_version = "1.20.1";
    manifest.loader = std::string(loader_name(Loader::NeoForge));
    manifest.memory_mb = 2048;
    manifest.jvm_args = { "-Xss2M" };

    auto const written = write_archive_manifest(manifest);
    EXPECT_EQ(written,
        "{\n"
        "  \"format\": 1,\n"
        "  \"appVersion\": \"1.0.0\",\n"
        "  \"exportedAt\": \"2024-05-06T07:08:09Z\",\n"
        "  \"name\": \"Pack \xC3\xA9\\u001f\",\n"
        "  \"mcVersion\": \"1.20.1\",\n"
        "  \"loader\": \"neoforge\",\n"
        "  \"loaderVersion\": null,\n"
        "  \"memoryMb\": 2048,\n"
        "  \"jvmArgs\": [\n"
        "    \"-Xss2M\"\n"
        "  ],\n"
        "  \"notes\": \"\"\n"
        "}");
    auto const back = parse_archive_manifest(written);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, manifest);
}
