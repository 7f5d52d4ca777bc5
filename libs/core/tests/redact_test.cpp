#include <orvane/core/redact.hpp>

#include <orvane/core/ascii_case.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        { "--accessToken \"quoted\"", "--accessToken \"***redacted***\"" }, // A quoted secret is still one.
        { "--accessToken 'tok'", "--accessToken '***redacted***'" },
        { "--accessToken  double-blank", "--accessToken  ***redacted***" },
        { "--accessToken a --accessToken b", "--accessToken ***redacted*** --accessToken ***redacted***" },
        { "--accessToken tok\xE2\x80\x83next", "--accessToken ***redacted***\xE2\x80\x83next" }, // Em space ends it.
        { "--accessToken tok\xFF\xFE end", "--accessToken ***redacted***\xFF\xFE end" }, // Not token characters.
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

// Game and installer output print the same secrets in many shapes; each one seen in a game's log is here.
TEST(RedactSecrets, MasksEveryFormOfTheSecretKeys)
{
    struct Case {
        std::string_view input;
        std::string_view output;
    };
    Case const cases[] = {
        { "accessToken=eyJ.x rest", "accessToken=***redacted*** rest" },
        { "--accessToken=eyJ.x rest", "--accessToken=***redacted*** rest" },
        { "--accessToken\teyJ.x rest", "--accessToken\t***redacted*** rest" },
        { "(Session ID is token:eyJ.x:1234abcd)", "(Session ID is token:***redacted***)" },
        { "refresh_token: M.R3_B!*$ next", "refresh_token: ***redacted*** next" },
        { "deviceCode:abc,", "deviceCode:***redacted***," },
        { "x?access_token=abc%2B&y=1 end", "x?access_token=***redacted***&y=1 end" },
        { "--refreshToken 'r' --deviceCode \"d\"", "--refreshToken '***redacted***' --deviceCode \"***redacted***\"" },
        { "--session=abc", "--session=***redacted***" },
        { "Authorization: Bearer\tabc", "Authorization: Bearer\t***redacted***" },
        { "access_token: \"eyJ.cut at the line's end", "access_token: \"***redacted*** at the line's end" },
        // Whole keys only, and no value where prose uses the same words.
        { "accessTokenExpiry=5 myaccessToken=7", "accessTokenExpiry=5 myaccessToken=7" },
        { "unexpected token: } at 3", "unexpected token: } at 3" },
        { "the accessToken is refreshed", "the accessToken is refreshed" },
        { "session 4 started", "session 4 started" },
        { "accessToken= x", "accessToken= x" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(redact_secrets(c.input), c.output);
    }
}

// One rule for every key: after the key in any letter case and any of its separators, a run of token characters is
// the secret; a key followed by anything else is prose and keeps its text.
TEST(RedactSecrets, EveryFormOfEveryKeyBothWays)
{
    std::string_view const value = "eyJ0-_.+/=~:!*$%9";
    std::vector<std::string> keys;
    for (std::string_view const key : { "accessToken", "access_token", "refreshToken", "refresh_token", "clientToken",
                                        "client_token", "deviceCode", "device_code" }) {
        keys.emplace_back(key);
        keys.push_back(ascii_lowercase(key));
        std::string upper(key);
        for (char& c : upper)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        keys.push_back(upper);
    }
    // "{}" stands for the key, "[]" for the value.
    std::vector<std::string_view> forms { "{}=[]", "{}:[]", "{}: []", "{}:\t []", "--{}=[]", "--{} []", "--{}\t[]",
                                          "{}=\"[]\"", "{}: '[]'", "--{} \"[]\"" };
    auto fill = [](std::string_view form, std::string_view key, std::string_view filler) {
        std::string text(form);
        text.replace(text.find("{}"), 2, key);
        text.replace(text.find("[]"), 2, filler);
        return text;
    };
    struct Case {
        std::string key;
        std::string_view form;
    };
    std::vector<Case> cases;
    for (auto const& key : keys)
        for (auto const form : forms)
            cases.push_back({ key, form });
    for (auto const form : { "{}=[]", "{}:[]", "{}: []", "{}=\"[]\"" })
        for (std::string_view const key : { "token", "Token", "TOKEN" })
            cases.push_back({ std::string(key), form });
    for (auto const form : { "--{} []", "--{}=[]", "--{} '[]'" })
        for (std::string_view const key : { "session", "SESSION" })
            cases.push_back({ std::string(key), form });
    cases.push_back({ "Bearer", "{} []" });
    cases.push_back({ "Bearer", "{}\t\"[]\"" });

    for (auto const& [key, form] : cases) {
        auto const secret = "at " + fill(form, key, value) + "} and more";
        SCOPED_TRACE(secret);
        EXPECT_EQ(redact_secrets(secret), "at " + fill(form, key, redaction_mask) + "} and more");
        auto const prose = "at " + fill(form, key, "") + "} and more";
        EXPECT_EQ(redact_secrets(prose), prose);
    }
}

TEST(RedactSecrets, ProseKeepsItsWords)
{
    for (std::string_view const line : {
             "Unexpected token:} at line 3",
             "unexpected token: } at 3",
             "the token is valid",
             "the accessToken is refreshed",
             "session 4 started",
             "session=4",
             "accessToken= x",
             "accessTokenExpiry=5 myaccessToken=7 access_tokens=2",
             "authorization: bearer abc.def",
         }) {
        SCOPED_TRACE(line);
        EXPECT_EQ(redact_secrets(line), line);
    }
}
