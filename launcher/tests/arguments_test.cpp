/*
 * Checks how the JSON text of a command's arguments becomes a typed struct, and the exact wording
 * given when it does not. The read helper parses the text and hands the object to read_arguments;
 * failure cuts the common prefix off a rejection, or gives the word "read" for accepted arguments,
 * so that both outcomes fit in one table. The struct-shaped arguments (settings, property entries,
 * edits) are tested through those two. The scalar test compares whole messages instead, prefix
 * included, and reaches each argument type through a function pointer.
 */
#include "bridge/all_arguments.hpp"

#include <orvane/core/settings_json.hpp>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::launcher;

namespace {

// Args must be named by the caller, as nothing in the parameters lets it be deduced. The error
// side is the finished message text, so a test can compare it as it stands.
template <class Args>
tl::expected<Args, std::string> read(std::string_view text)
{
    auto const object = json::parse(text);
    EXPECT_TRUE(object) << text;
    return read_arguments<Args>(*object);
}

// The reason part of a rejection: what follows "for command `x`: ".
template <class Args>
std::string failure(std::string_view text)
{
    // An accepted input gives a word that is not the text of any rejection, so a case that should
    // have failed shows up as a plain text mismatch.
    auto const args = read<Args>(text);
    if (args)
        return "read";
    auto const& message = args.error();
    // Adding 3 skips the backtick, the colon and the space. In "invalid args `settings` for
    // command `settings_save`: duplicate field `theme`" the first match is the one after
    // settings_save, because the backtick that closes the argument's name is followed by a space.
    return message.substr(message.find("`: ") + 3);
}

} // namespace

// A settings record may be partial: keys left out take their default and an unknown key is
// skipped, but a known key with a bad value rejects the whole record.
TEST(SettingsArgument, AbsentKeysTakeDefaultsAndFaultsReject)
{
    auto const dark = read<args::SettingsSave>(R"({"settings":{"theme":"dark","unknownKey":1}})");
    ASSERT_TRUE(dark);
    // Comparing the whole struct with the defaults plus one change shows that the unknown key
    // altered nothing and that the keys left out were filled in.
    auto expected = core::default_settings();
    expected.theme = core::Theme::Dark;
    EXPECT_EQ(dark->settings, expected);

    auto const light = read<args::SettingsSave>(R"({"settings":{"theme":"light","javaPath":null}})");
    ASSERT_TRUE(light);
    EXPECT_EQ(light->settings.theme, core::Theme::Light);
    // A null path reads as no path, unlike showSnapshots below, where null is refused because a
    // boolean has no empty state.
    EXPECT_FALSE(light->settings.java_path);

    struct Case {
        std::string_view arguments;
        std::string_view reason;
    };
    // 300 and 255 stand on either side of the 8-bit limit: 255 is the largest value and is read,
    // 300 is rejected by range and not by type. The duplicate rule also holds for a key that
    // nothing reads, such as extra. A settings argument left out is reported in other words than
    // one given as null.
    Case const cases[] = {
        { R"({"settings":{"downloadConcurrency":300}})", "invalid value: integer `300`, expected u8" },
        { R"({"settings":{"downloadConcurrency":255}})", "read" },
        { R"({"settings":{"theme":"dark","theme":"light"}})", "duplicate field `theme`" },
        // The outer object is held to the same rule: which of two records would be saved is no guess to make.
        { R"({"settings":{"theme":"dark"},"settings":{"theme":"light"}})", "duplicate field `settings`" },
        { R"({"settings":{"theme":"dark"},"extra":1,"extra":2})", "duplicate field `extra`" },
        { R"({"settings":{"showSnapshots":null}})", "invalid type: null, expected a boolean" },
        { R"({"settings":{"updateChannel":"beta"}})",
          "unknown variant `beta`, expected `stable` or `experimental`" },
        { R"({"settings":["dark"]})", "invalid type: sequence, expected struct Settings" },
        { R"({"settings":null})", "invalid type: null, expected struct Settings" },
        { R"({})", "command settings_save missing required key settings" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(failure<args::SettingsSave>(c.arguments), c.reason);
    }
}

TEST(PropertyValuesArgument, EveryEntryNeedsKeyAndValue)
{
    // The first entry carries an extra member x, which is skipped; only key and value count.
    auto const values = read<args::ServerPropertiesSave>(
        R"({"id":"s","values":[{"key":"motd","value":"hi","x":1},{"key":"pvp","value":"false"}]})");
    ASSERT_TRUE(values);
    ASSERT_EQ(values->values.size(), 2u);
    EXPECT_EQ(values->values[1].key, "pvp");
    EXPECT_EQ(values->values[1].value, "false");

    struct Case {
        std::string_view arguments;
        std::string_view reason;
    };
    // Other shapes that might seem to carry the same data are refused: a pair written as a list,
    // one object in place of the list, and a number where text is due. In the second case the
    // repeated key is reported although a complete key and value came before it.
    Case const cases[] = {
        { R"({"id":"s","values":[{"key":"motd"}]})", "missing field `value`" },
        { R"({"id":"s","values":[{"key":"a","value":"1","key":"b"}]})", "duplicate field `key`" },
        { R"({"id":"s","values":[["motd","hi"]]})", "invalid type: sequence, expected struct PropertyEntry" },
        { R"({"id":"s","values":{"key":"a","value":"b"}})", "invalid type: map, expected a sequence" },
        { R"({"id":"s","values":[{"key":"a","value":1}]})", "invalid type: integer `1`, expected a string" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(failure<args::ServerPropertiesSave>(c.arguments), c.reason);
    }
}

TEST(EditArgument, ReadsPlaceAndRemoveByKind)
{
    // The kind stands after the block here, so the reader cannot rely on meeting the tag first.
    auto const place = read<args::VoxmereEdit>(R"({"x":1,"z":2,"edit":{"block":"moss","kind":"place"}})");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->edit, Edit(PlaceBlock { GardenBlock::Moss }));
    // A removal has no block, so that member is skipped without a look at its value; in a
    // placement "nothing" would be an unknown variant.
    auto const remove = read<args::VoxmereEdit>(R"({"x":0,"z":0,"edit":{"kind":"remove","block":"nothing"}})");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->edit, Edit(RemoveBlock {}));

    struct Case {
        std::string_view arguments;
        std::string_view reason;
    };
    // The first two cases each leave out one member of the same placement, and each names the one
    // that is missing. Coordinates are unsigned, so -1 is rejected as a value out of range and not
    // as a wrong type.
    Case const cases[] = {
        { R"({"x":1,"z":2,"edit":{"kind":"place"}})", "missing field `block`" },
        { R"({"x":1,"z":2,"edit":{"block":"moss"}})", "missing field `kind`" },
        { R"({"x":1,"z":2,"edit":{"kind":"dig"}})", "unknown variant `dig`, expected `place` or `remove`" },
        { R"({"x":1,"z":2,"edit":{"kind":"place","block":"gold"}})",
          "unknown variant `gold`, expected one of `slate`, `sand`, `moss`, `clay`, `bloom`" },
        { R"({"x":1,"z":2,"edit":{"kind":"remove","kind":"place"}})", "duplicate field `kind`" },
        { R"({"x":1,"z":2,"edit":"remove"})", "invalid type: string \"remove\", expected internally tagged enum Edit" },
        { R"({"x":-1,"z":2,"edit":{"kind":"remove"}})", "invalid value: integer `-1`, expected u64" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(failure<args::VoxmereEdit>(c.arguments), c.reason);
    }
}

TEST(ScalarArguments, KindsAcceptTheirRangeOnly)
{
    struct Case {
        std::string_view name;
        // A plain function pointer lets one table hold cases for different argument types. The
        // struct that was read is dropped; only success or the message is kept.
        tl::expected<void, std::string> (*read)(std::string_view);
        std::string_view arguments;
        std::string_view reason; // "read" when accepted
    };
    // The pointer parameter exists only so that Args can be deduced from it; the callers pass a
    // typed null that is never read. The unary plus turns the inner lambda, which captures
    // nothing, into the function pointer that Case stores.
    auto const reader = []<class Args>(Args*) {
        return +[](std::string_view text) -> tl::expected<void, std::string> {
            auto const args = read<Args>(text);
            if (!args)
                return tl::unexpected(args.error());
            return {};
        };
    };
    auto const create = reader(static_cast<args::ServerCreate*>(nullptr));
    auto const undo = reader(static_cast<args::AiActionUndo*>(nullptr));
    auto const tail = reader(static_cast<args::ServerLogTail*>(nullptr));
    auto const local = reader(static_cast<args::ModsAddLocal*>(nullptr));
    auto const complete = reader(static_cast<args::AuthComplete*>(nullptr));
    auto const check = reader(static_cast<args::UpdateCheck*>(nullptr));
    auto const download = reader(static_cast<args::UpdateDownload*>(nullptr));
    auto const search = reader(static_cast<args::ModsSearch*>(nullptr));
    auto const chat = reader(static_cast<args::AiChat*>(nullptr));
    // A port of 65535 is read and 65536 is not; the smallest signed 64-bit number is accepted,
    // while 1.0 is no integer even without a fraction. Null counts as absent for the optional
    // lines but is a wrong type for a required text or list. With several bad keys the first one
    // is reported: deviceCode is named as missing although expiresIn and interval hold text
    // instead of numbers.
    Case const cases[] = {
        { "u16? at its top", create, R"({"name":"n","software":"paper","mcVersion":"1","port":65535})", "read" },
        { "u16? past it", create, R"({"name":"n","software":"paper","mcVersion":"1","port":65536})",
          "invalid args `port` for command `server_create`: invalid value: integer `65536`, expected u16" },
        { "signed 64-bit", undo, R"({"actionId":-9223372036854775808})", "read" },
        { "signed 64-bit as float", undo, R"({"actionId":1.0})",
          "invalid args `actionId` for command `ai_action_undo`: invalid type: floating point `1.0`, expected i64" },
        { "count? null", tail, R"({"id":"s","lines":null})", "read" },
        { "count? negative", tail, R"({"id":"s","lines":-5})",
          "invalid args `lines` for command `server_log_tail`: invalid value: integer `-5`, expected u64" },
        { "list of text", local, R"({"instanceId":"i","kind":"mods","paths":["a",2]})",
          "invalid args `paths` for command `mods_add_local`: invalid type: integer `2`, expected a string" },
        { "list null", local, R"({"instanceId":"i","kind":"mods","paths":null})",
          "invalid args `paths` for command `mods_add_local`: invalid type: null, expected a sequence" },
        { "first failing key wins", complete, R"({"expiresIn":"x","interval":"y"})",
          "invalid args `deviceCode` for command `auth_complete`: command auth_complete missing required key "
          "deviceCode" },
        { "u64 required", complete, R"({"deviceCode":"d","expiresIn":900})",
          "invalid args `interval` for command `auth_complete`: command auth_complete missing required key interval" },
        { "channel exact", check, R"({"channel":"Stable"})",
          "invalid args `channel` for command `update_check`: unknown variant `Stable`, expected `stable` or "
          "`experimental`" },
        { "progress channel", download, R"({"channel":"stable","version":"1.2.0","progress":17})", "read" },
        { "text null", search, R"({"kind":null,"query":"q"})",
          "invalid args `kind` for command `mods_search`: invalid type: null, expected a string" },
        { "flag required", chat, R"({"question":"why?"})",
          "invalid args `includeLog` for command `ai_chat`: command ai_chat missing required key includeLog" },
        { "flag given", chat, R"({"question":"why?","includeLog":false})", "read" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const result = c.read(c.arguments);
        EXPECT_EQ(result ? "read" : result.error(), c.reason);
    }

    // An optional text given as null must end up the same as one that was left out.
    auto const with_null = read<args::ModsSearch>(R"({"kind":"mods","query":"q","loader":null})");
    auto const without = read<args::ModsSearch>(R"({"kind":"mods","query":"q"})");
    ASSERT_TRUE(with_null && without);
    EXPECT_EQ(with_null->loader, without->loader);
    auto const progress = read<args::UpdateDownload>(R"({"channel":"experimental","version":"2","progress":17})");
    ASSERT_TRUE(progress);
    // The table above only shows that such a call is accepted; here the number 17 must arrive in
    // the progress channel and the word must select its enumerator.
    EXPECT_EQ(progress->progress, ProgressChannel { 17 });
    EXPECT_EQ(progress->channel, core::UpdateChannel::Experimental);
}
