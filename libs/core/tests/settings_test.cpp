/*
 * Checks how a settings record is repaired and which offline name is used in the end.
 * sanitize_settings changes the record in place and returns its warnings, so each table case
 * compares both. A case starts from the defaults, spoils some fields, and describes the expected
 * record as changes to a second copy of the defaults. Some repairs are silent, so an empty warning
 * list does not mean that the record was left as it was.
 */
#include <orvane/core/settings.hpp>

#include <gtest/gtest.h>

#include <functional>

using namespace orvane::core;

TEST(Settings, DefaultsNeedNoRepair)
{
    auto settings = default_settings();
    EXPECT_EQ(settings.theme, Theme::Dark);
    EXPECT_EQ(settings.default_memory_mb, 4096u);
    EXPECT_EQ(settings.download_concurrency, 6u);
    EXPECT_EQ(settings.ai_endpoint, "http://127.0.0.1:11434");
    EXPECT_EQ(settings.update_mode, UpdateMode::Notify);
    EXPECT_TRUE(sanitize_settings(settings).empty());
    // Catches a silent repair, which the empty warning list above would not reveal.
    EXPECT_EQ(settings, default_settings());
}

TEST(Settings, SanitizeRepairsEachRuleWithItsWarning)
{
    struct Case {
        std::string_view name;
        std::function<void(Settings&)> change;
        // Compared with the whole record, so a repair that also touches another field fails the
        // case.
        std::function<void(Settings&)> repaired; // Applied to the defaults: what the record must become.
        std::vector<SettingsWarning> warnings;
    };
    // For cases whose spoiled field goes back to its default, which leaves the expected record
    // unchanged.
    auto const none = [](Settings&) { };
    // The literal is split because a \x escape takes every hex digit after it: joined, "\x93" and
    // "16" would be read as \x9316. The three bytes are the UTF-8 form of an en dash.
    std::string const name_warning =
        "the offline username must be 3\xE2\x80\x93"
        "16 letters, digits or underscores; reset to Player";
    std::string const endpoint_warning = "AI endpoint must be an http(s) URL; reset to the local default";
    // Numbers are clamped to the nearest limit, memory to 512..65536 and downloads to 1..32, and
    // the limits themselves pass without a warning. Text that breaks its rule is reset to the
    // default instead. Trailing slashes, blanks around a name and a blank accent are put right
    // with no warning. The names of 2 and 17 characters lie just outside the permitted 3 to 16.
    Case const cases[] = {
        { "memory too low", [](Settings& s) { s.default_memory_mb = 100; },
          [](Settings& s) { s.default_memory_mb = 512; },
          { { "defaultMemoryMb", "default memory 100 MB was clamped to 512 MB" } } },
        { "memory at minimum", [](Settings& s) { s.default_memory_mb = 512; },
          [](Settings& s) { s.default_memory_mb = 512; }, {} },
        { "memory at maximum", [](Settings& s) { s.default_memory_mb = 65536; },
          [](Settings& s) { s.default_memory_mb = 65536; }, {} },
        { "memory too high", [](Settings& s) { s.default_memory_mb = 70000; },
          [](Settings& s) { s.default_memory_mb = 65536; },
          { { "defaultMemoryMb", "default memory 70000 MB was clamped to 65536 MB" } } },
        { "no downloads", [](Settings& s) { s.download_concurrency = 0; },
          [](Settings& s) { s.download_concurrency = 1; },
          { { "downloadConcurrency", "download concurrency 0 was clamped to 1" } } },
        { "downloads at maximum", [](Settings& s) { s.download_concurrency = 32; },
          [](Settings& s) { s.download_concurrency = 32; }, {} },
        { "too many downloads", [](Settings& s) { s.download_concurrency = 200; },
          [](Settings& s) { s.download_concurrency = 32; },
          { { "downloadConcurrency", "download concurrency 200 was clamped to 32" } } },
        { "endpoint slashes", [](Settings& s) { s.ai_endpoint = "https://ai.example//"; },
          [](Settings& s) { s.ai_endpoint = "https://ai.example"; }, {} },
        { "ftp endpoint", [](Settings& s) { s.ai_endpoint = "ftp://x/"; }, none, { { "aiEndpoint", endpoint_warning } } },
        { "empty endpoint", [](Settings& s) { s.ai_endpoint = ""; }, none, { { "aiEndpoint", endpoint_warning } } },
        { "capital scheme", [](Settings& s) { s.ai_endpoint = "HTTP://x"; }, none, { { "aiEndpoint", endpoint_warning } } },
        { "leading blank", [](Settings& s) { s.ai_endpoint = " http://x"; }, none, { { "aiEndpoint", endpoint_warning } } },
        // Would otherwise be cut to "http:" and kept.
        { "scheme only", [](Settings& s) { s.ai_endpoint = "http:///"; }, none, { { "aiEndpoint", endpoint_warning } } },
        { "model name at the limit", [](Settings& s) { s.ai_model = std::string(256, 'm'); },
          [](Settings& s) { s.ai_model = std::string(256, 'm'); }, {} },
        { "model name past the limit", [](Settings& s) { s.ai_model = std::string(257, 'm'); }, none,
          { { "aiModel", "the AI model name is longer than 256 bytes; cleared" } } },
        { "blank accent", [](Settings& s) { s.accent = " \t"; }, none, {} },
        { "padded name", [](Settings& s) { s.offline_username = "  Steve_1 "; },
          [](Settings& s) { s.offline_username = "Steve_1"; }, {} },
        { "short name", [](Settings& s) { s.offline_username = "ab"; }, none, { { "offlineUsername", name_warning } } },
        { "long name", [](Settings& s) { s.offline_username = std::string(17, 'a'); }, none,
          { { "offlineUsername", name_warning } } },
        { "hyphen", [](Settings& s) { s.offline_username = "a-b-c"; }, none, { { "offlineUsername", name_warning } } },
        { "everything", [](Settings& s) {
              // Four rules broken at once: one repair must not stop the next, and the warnings
              // must come in the order listed, since the vectors are compared element by element.
              s.default_memory_mb = 1;
              s.download_concurrency = 0;
              s.ai_endpoint = "x";
              s.offline_username = "?";
          },
          [](Settings& s) {
              // Only the clamped numbers differ from the defaults; the endpoint and the name are
              // reset to theirs.
              s.default_memory_mb = 512;
              s.download_concurrency = 1;
          },
          { { "defaultMemoryMb", "default memory 1 MB was clamped to 512 MB" },
            { "downloadConcurrency", "download concurrency 0 was clamped to 1" },
            { "aiEndpoint", endpoint_warning },
            { "offlineUsername", name_warning } } },
    };
    for (auto const& c : cases) {
        // Names the case in a failure message, as all cases share the same two checks.
        SCOPED_TRACE(c.name);
        auto settings = default_settings();
        c.change(settings);
        auto expected = default_settings();
        c.repaired(expected);
        // Must run before the next check: this call is what repairs the record.
        EXPECT_EQ(sanitize_settings(settings), c.warnings);
        EXPECT_EQ(settings, expected);
    }
}

TEST(Settings, EffectiveOfflineNameFallsBackWithoutTrimming)
{
    auto settings = default_settings();
    settings.offline_username = "Alex_2";
    EXPECT_EQ(effective_offline_username(settings), "Alex_2");
    // The sanitizer would trim this name and keep it, as in "padded name" above. Here the record
    // is used as it stands, so the leading blank makes the name invalid and "Player" is returned.
    settings.offline_username = " Alex_2";
    EXPECT_EQ(effective_offline_username(settings), "Player");
    // A blank inside the name is refused too, though the length of 5 is within the limits.
    settings.offline_username = "Al ex";
    EXPECT_EQ(effective_offline_username(settings), "Player");
}
