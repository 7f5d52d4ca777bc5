/*
 * Pins the JSON text of the settings and their warnings: the exact keys and order when writing,
 * and when reading, which input is accepted and which error the rest gives.
 */
#include <orvane/core/settings_json.hpp>

#include <gtest/gtest.h>

using namespace orvane;

TEST(SettingsJson, WritesEveryKeyInFieldOrder)
{
    // Compared as a whole string, so a renamed, moved or added key fails. An unset Java path is
    // written as null, not left out.
    EXPECT_EQ(json::to_json(core::default_settings()),
              R"({"theme":"dark","accent":"violet","defaultMemoryMb":4096,"downloadConcurrency":6,"javaPath":null,)"
              R"("showSnapshots":false,"offlineUsername":"Player","aiEnabled":true,)"
              R"("aiEndpoint":"http://127.0.0.1:11434","aiModel":"","updateChannel":"stable","updateMode":"notify",)"
              R"("confirmDestructiveActions":true,"closeOnLaunch":false})");
}

TEST(SettingsJson, ReadsByTheRecordRules)
{
    // Expected values start from the defaults because keys absent from the text keep them; the
    // unknown key "extra" is ignored.
    auto light = core::default_settings();
    light.theme = core::Theme::Light;
    light.java_path = "/usr/bin/java";
    EXPECT_EQ(json::read_json<core::Settings>(R"({"theme":"light","javaPath":"/usr/bin/java","extra":1})"), light);

    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Bad input is refused, not repaired: 256 is one more than eight bits hold, and a repeated key
    // is an error even though both values are valid.
    Case const cases[] = {
        { R"({"theme":"light","theme":"dark"})", "duplicate field `theme`" },
        { R"({"theme":"blue"})", "unknown variant `blue`" },
        { R"({"downloadConcurrency":256})", "invalid value: integer `256`" },
        { R"({"defaultMemoryMb":-1})", "invalid value: integer `-1`" },
        { R"({"defaultMemoryMb":1.5})", "invalid type" },
        { R"({"updateMode":"Auto"})", "unknown variant `Auto`" },
        { R"("dark")", "expected struct Settings" },
    };
    for (auto const& [text, error] : cases) {
        SCOPED_TRACE(text);
        auto const read = json::read_json<core::Settings>(text);
        ASSERT_FALSE(read);
        // Looks for a part of the message only, so the reader may add context around it.
        EXPECT_NE(read.error().message().find(error), std::string::npos) << read.error().message();
    }
}

TEST(SettingsJson, WarningsRoundTrip)
{
    core::SettingsWarning const warning { "defaultMemoryMb", "default memory 100 MB was clamped to 512 MB" };
    auto const text = json::to_json(warning);
    EXPECT_EQ(text, R"({"field":"defaultMemoryMb","message":"default memory 100 MB was clamped to 512 MB"})");
    // Reading back the text just written must give an equal record.
    EXPECT_EQ(json::read_json<core::SettingsWarning>(text), warning);
}
