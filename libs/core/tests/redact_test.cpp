#include <orvane/core/redact.hpp>

#include <gtest/gtest.h>

using namespace orvane::core;

TEST(RedactSecrets, MasksEveryKnownSecretForm)
{
    struct Case {
        std::string_view input;
        std::string_view output;
    };
    Case const cases[] = {
        { "java -cp x --accessToken eyJhbG.c1 --version 1.21",
          "java -cp x --accessToken ***redacted*** --version 1.21" },
        { "--session token:A:B rest", "--session ***redacted*** rest" }, // Both session markers, one after the other.
        { "--session abc", "--session ***redacted***" },
        { R"({"access_token" : "abc", "x": 1})", R"({"access_token": "***redacted***", "x": 1})" },
        { R"({"refresh_token":"r1","device_code":"d2"})",
          R"({"refresh_token": "***redacted***","device_code": "***redacted***"})" },
        { R"({"deviceCode":"d3","refreshToken":"r4","accessToken":"a5"})",
          R"({"deviceCode": "***redacted***","refreshToken": "***redacted***","accessToken": "***redacted***"})" },
        { R"({"access_token": "a\"b", "n": 2})", R"({"access_token": "***redacted***", "n": 2})" },
        { R"({"access_token": 12, "refresh_token": null})", R"({"access_token": 12, "refresh_token": null})" },
        { R"({"access_token": {"nested": "x"}})", R"({"access_token": {"nested": "x"}})" },
        { "Authorization: Bearer abc.def", "Authorization: Bearer ***redacted***" },
        { "authorization: bearer abc.def", "authorization: bearer abc.def" }, // Markers are case-sensitive.
        { "--accessToken \"quoted\"", "--accessToken \"quoted\"" },           // Nothing before the quote.
        { "--accessToken 'tok'", "--accessToken 'tok'" },
        { "--accessToken  double-blank", "--accessToken  double-blank" },
        { "--accessToken a --accessToken b", "--accessToken ***redacted*** --accessToken ***redacted***" },
        { "--accessToken tok\xE2\x80\x83next", "--accessToken ***redacted***\xE2\x80\x83next" }, // Em space ends it.
        { "--accessToken tok\xFF\xFE end", "--accessToken ***redacted*** end" }, // Invalid bytes are part of it.
        { "no secrets here", "no secrets here" },
        { "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(redact_secrets(c.input), c.output);
    }
}

TEST(RedactSecrets, MasksEachLineAndNormalisesLineEnds)
{
    EXPECT_EQ(redact_secrets("a --accessToken x\r\n{\"device_code\": \"y\"}\r\n"),
              "a --accessToken ***redacted***\n{\"device_code\": \"***redacted***\"}\n");
    EXPECT_EQ(redact_secrets("one\n\ntwo"), "one\n\ntwo");
    EXPECT_EQ(redact_secrets("\n"), "\n");
}

TEST(RedactSecrets, StringCutOffAtTheLineEndIsStillMasked)
{
    // A line reader that caps long lines can cut a token before its closing quotation mark.
    EXPECT_EQ(redact_secrets("{\"access_token\": \"eyJhbGciOi\nnext line\n"),
              "{\"access_token\": \"***redacted***\nnext line\n");
}

TEST(MaskAfterMarker, LeavesTheMarkerAndEmptyRuns)
{
    EXPECT_EQ(mask_after_marker("k=v --x secret", "--x "), "k=v --x ***redacted***");
    EXPECT_EQ(mask_after_marker("--x \"q\" --x s", "--x "), "--x \"q\" --x ***redacted***");
    EXPECT_EQ(mask_after_marker("abc", ""), "abc");
}
