// whitelist.json and ops.json, and the name lookup against a loopback fake of the vendor's profile service.
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/fakes/fake_server.hpp>
#include <orvane/servers/player_lists.hpp>
#include <orvane/servers/player_lookup.hpp>

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::servers;
namespace fs = std::filesystem;

namespace {

// The marker keeps a file that cannot be read distinct from an empty one in comparisons.
std::string file_text(fs::path const& file) { return core::read_file_bytes(file).value_or("<missing>"); }

// Success gives an empty string, so a table can use "" for input that must pass.
std::string message_of(Status const& status) { return status ? std::string() : status.error().text(); }

} // namespace

TEST(PlayerLists, NamesAndUuids)
{
    struct NameCase {
        std::string_view name;
        std::string_view refusal;
    };
    // The length cases sit just outside the range, at 2 and 17 characters. Spaces around a name
    // are ignored, but one inside it is refused.
    for (auto const& c : {
             NameCase { "Steve", "" },
             NameCase { "  Alex_99  ", "" },
             NameCase { "ab", "player name must be 3 to 16 characters: ab" },
             NameCase { "abcdefghijklmnopq", "player name must be 3 to 16 characters: abcdefghijklmnopq" },
             NameCase { "bad-name", "player name may only contain letters, digits and underscore: bad-name" },
             NameCase { "na me", "player name may only contain letters, digits and underscore: na me" },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_of(validate_player_name(c.name)), c.refusal);
    }

    // Hyphens are added in 8-4-4-4-12 groups and the letters keep their case, as the upper-case
    // input shows.
    EXPECT_EQ(parse_uuid("069A79F444E94726A5BEFCA90E38AAF5").value_or(""), "069A79F4-44E9-4726-A5BE-FCA90E38AAF5");
    EXPECT_EQ(parse_uuid("069a79f4-44e9-4726-a5be-fca90e38aaf5").value_or(""), "069a79f4-44e9-4726-a5be-fca90e38aaf5");
    // One digit short, at 31. The next input has the full 32 characters but starts with a letter
    // that is not hexadecimal.
    EXPECT_FALSE(parse_uuid("069a79f444e94726a5befca90e38aaf"));
    EXPECT_FALSE(parse_uuid("g69a79f444e94726a5befca90e38aaf5"));
    EXPECT_TRUE(check_hyphenated_uuid("069a79f4-44e9-4726-a5be-fca90e38aaf5"));
    // This check is stricter than parse_uuid, which accepts the same 32 digits without hyphens.
    EXPECT_EQ(message_of(check_hyphenated_uuid("069a79f444e94726a5befca90e38aaf5")),
              "not a hyphenated UUID: 069a79f444e94726a5befca90e38aaf5");
}

TEST(PlayerLists, ReadingIsStrictAboutWhatTheLauncherWouldWriteBack)
{
    orvane::testing::TempDir dir;
    auto const ops = dir.path() / "ops.json";
    auto const whitelist = dir.path() / "whitelist.json";
    // A missing file and, below, one holding only blanks both read as an empty list, not as an
    // error.
    EXPECT_TRUE(read_whitelist(dir.path()).value().empty());
    ASSERT_TRUE(core::write_file_bytes(whitelist, "  \n"));
    EXPECT_TRUE(read_whitelist(dir.path()).value().empty());

    // The entry lacks level and bypassesPlayerLimit and carries an unknown field. It still reads,
    // with level 4 and false filled in and the extra field ignored.
    ASSERT_TRUE(core::write_file_bytes(ops, R"([{"uuid": "069a79f4-44e9-4726-a5be-fca90e38aaf5", "name": "Notch", "extra": [1]}])"));
    auto const read = read_ops(dir.path());
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, (std::vector<OpsEntry> { { "069a79f4-44e9-4726-a5be-fca90e38aaf5", "Notch", 4, false } }));

    struct Case {
        fs::path file;
        std::string text;
        std::string refusal;
    };
    // The cases cover a level below the range, a UUID without hyphens, a missing field and an
    // object where a list belongs. Column 18 in the third is the closing brace, the point where
    // the object ends without its uuid.
    for (auto const& c : std::vector<Case> {
             { ops, R"([{"uuid": "069a79f4-44e9-4726-a5be-fca90e38aaf5", "name": "Notch", "level": 0}])",
               "operator level for Notch must be between 1 and 4" },
             { whitelist, R"([{"uuid": "069a79f444e94726a5befca90e38aaf5", "name": "Notch"}])",
               "not a hyphenated UUID: 069a79f444e94726a5befca90e38aaf5" },
             { whitelist, R"([{"name": "Notch"}])",
               whitelist.string() + " is not a valid whitelist: missing field `uuid` at line 1 column 18" },
             { ops, R"({"uuid": 1})", ops.string() + " is not a valid ops list: invalid type: map, expected a sequence at line 1 column 0" },
         }) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(core::write_file_bytes(c.file, c.text));
        auto const error = c.file == ops ? read_ops(dir.path()).error() : read_whitelist(dir.path()).error();
        EXPECT_EQ(error.kind(), core::ErrorKind::InvalidInput);
        EXPECT_EQ(error.text(), c.refusal);
        // Empties the file again so that no case leaves its bad text for a later one.
        ASSERT_TRUE(core::write_file_bytes(c.file, ""));
    }
}

TEST(PlayerLists, EditsUpsertRemoveEveryCaseAndWritePretty)
{
    orvane::testing::TempDir dir;
    // The first and third names differ only in case, which lets the later steps tell a change to
    // one match from a change to all of them.
    std::vector<WhitelistEntry> list {
        { "00000000-0000-0000-0000-000000000001", "Steve" },
        { "00000000-0000-0000-0000-000000000002", "stevE2" },
        { "00000000-0000-0000-0000-000000000003", "STEVE" },
    };
    // A new name under a listed UUID, and a listed name (other case) under a new UUID, each replace in place.
    upsert_whitelist_entry(list, { "00000000-0000-0000-0000-000000000002", "Renamed" });
    EXPECT_EQ(list[1].name, "Renamed");
    // Both "Steve" and "STEVE" match here. The first takes the new entry, and the size check shows
    // that nothing was added or dropped.
    upsert_whitelist_entry(list, { "00000000-0000-0000-0000-000000000009", "steve" });
    EXPECT_EQ(list[0], (WhitelistEntry { "00000000-0000-0000-0000-000000000009", "steve" }));
    EXPECT_EQ(list.size(), 3U);

    // Removal ignores case and outer spaces and takes every match, so "steve" and "STEVE" both go.
    remove_whitelisted_by_name(list, "  Steve ");
    EXPECT_EQ(list, (std::vector<WhitelistEntry> { { "00000000-0000-0000-0000-000000000002", "Renamed" } }));
    // Removing a name that is not listed leaves the list as it is.
    remove_whitelisted_by_name(list, "nobody");
    EXPECT_EQ(list.size(), 1U);

    ASSERT_TRUE(write_whitelist(dir.path(), list));
    // Fixes the exact bytes: two-space indent, uuid before name, and no newline at the end.
    EXPECT_EQ(file_text(dir.path() / "whitelist.json"), "[\n  {\n    \"uuid\": \"00000000-0000-0000-0000-000000000002\",\n"
                                                        "    \"name\": \"Renamed\"\n  }\n]");
    // An empty list is written as an empty JSON array; the file is neither deleted nor left blank.
    ASSERT_TRUE(write_whitelist(dir.path(), {}));
    EXPECT_EQ(file_text(dir.path() / "whitelist.json"), "[]");

    ASSERT_TRUE(write_ops(dir.path(), { { "00000000-0000-0000-0000-000000000002", "Renamed", 4, false } }));
    EXPECT_NE(file_text(dir.path() / "ops.json").find("\"level\": 4,\n    \"bypassesPlayerLimit\": false"),
              std::string::npos);

    // An entry that breaks the name rule stops the write, and the file keeps what it held.
    auto const before = file_text(dir.path() / "ops.json");
    // "a b" has three characters and so meets the length rule; the space is what gets it refused.
    auto const refused = write_ops(dir.path(), { { "00000000-0000-0000-0000-000000000002", "a b", 4, false } });
    ASSERT_FALSE(refused);
    EXPECT_EQ(file_text(dir.path() / "ops.json"), before);
}

TEST(PlayerLookup, AsksTheProfileServiceAndKeepsItsSpelling)
{
    // The fake answers over TLS under the service's host name. The lookups below can therefore use
    // the real address while connect_to leads the client to the fake and the extra CA file covers
    // its certificate.
    auto server = fakes::FakeServer::start({ fakes::Transport::Tls, { "api.mojang.com" } });
    ASSERT_TRUE(server) << server.error().message();
    auto& fake = **server;
    // The reply differs from the request in letter case, has an id without hyphens and carries an
    // extra field, so the result shows which parts come from the service.
    fake.script("/users/profiles/minecraft/playerone",
                { fakes::Reply::ok(R"({"id": "069a79f444e94726a5befca90e38aaf5", "name": "PlayerOne", "legacy": true})") });
    fake.script("/users/profiles/minecraft/ghost", { fakes::Reply::with_status(404) });
    fake.script("/users/profiles/minecraft/oddity", { fakes::Reply::ok(R"({"id": "xyz"})") });
    fake.script("/users/profiles/minecraft/badid", { fakes::Reply::ok(R"({"id": "1234", "name": "BadId"})") });
    net::HttpClientOptions options;
    options.connect_to = fake.connect_to();
    options.extra_ca_file = fake.ca_file();
    // A short wait keeps the test quick if a fetch is retried.
    options.timings.fetch_retry_wait = std::chrono::milliseconds(5);
    auto client = net::build_http_client(options);
    ASSERT_TRUE(client) << client.error().message();

    // The spaces are trimmed before the request, since only the bare name is scripted. The result
    // has the service's spelling and a hyphenated UUID.
    auto const found = resolve_player(*client, "https://api.mojang.com", " playerone ");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (ResolvedPlayer { "069a79f4-44e9-4726-a5be-fca90e38aaf5", "PlayerOne" }));

    auto const ghost = resolve_player(*client, "https://api.mojang.com", "ghost");
    ASSERT_FALSE(ghost);
    // A 404 becomes a Refusal with its own code, while the malformed replies below give a
    // CoreError. std::get throws if the error holds the other type, which fails the test.
    EXPECT_EQ(std::get<minecraft::Refusal>(ghost.error()),
              (minecraft::Refusal { "player_not_found", "no Mojang account is named ghost" }));

    // The reply has an id but no name, so it is reported as holding no profile.
    auto const oddity = resolve_player(*client, "https://api.mojang.com", "oddity");
    ASSERT_FALSE(oddity);
    EXPECT_EQ(std::get<core::CoreError>(oddity.error()).text(), "no Mojang profile in the response");
    auto const bad_id = resolve_player(*client, "https://api.mojang.com", "badid");
    ASSERT_FALSE(bad_id);
    // Here both fields are present, so the lookup gets as far as the id and rejects its four
    // digits.
    EXPECT_EQ(std::get<core::CoreError>(bad_id.error()).text(), "not a UUID: 1234");
    // A refused name never reaches the service: the fake would answer 404 for any path it was not given.
    auto const refused = resolve_player(*client, "https://api.mojang.com", "../x");
    ASSERT_FALSE(refused);
    // The kind is the proof: a request that reached the fake would have come back as a
    // player_not_found Refusal.
    EXPECT_EQ(std::get<core::CoreError>(refused.error()).kind(), core::ErrorKind::InvalidInput);
}
