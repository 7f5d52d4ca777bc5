// The console's line rules: what a typed line becomes, which output lines mean "ready" or a save event, and the
// Java a server version needs with its command line.
#include <orvane/servers/server_console.hpp>
#include <orvane/servers/server_launch.hpp>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::servers;

TEST(ServerConsole, TypedLinesBecomeOneCommandOrAreRefused)
{
    struct Case {
        std::string line;
        std::string sent; // Empty: refused with `refusal`.
        std::string refusal;
    };
    // The limit counts characters after one leading slash is removed, so a slash plus 256 letters
    // passes, and so do 256 two-byte letters. Only one slash goes, and spaces are trimmed on both
    // sides of it. A tab inside the line is kept, but line breaks are refused, as they would turn
    // one typed line into two commands.
    std::vector<Case> const cases {
        { std::string(256, 'x'), std::string(256, 'x'), "" },
        { std::string(257, 'x'), "", "the command is longer than 256 characters" },
        { "/" + std::string(256, 'x'), std::string(256, 'x'), "" },
        { [] { std::string s; for (int i = 0; i < 256; ++i) s += "\u00e9"; return s; }(),
          [] { std::string s; for (int i = 0; i < 256; ++i) s += "\u00e9"; return s; }(), "" },
        { "//x", "/x", "" },
        { "  / say hi  ", "say hi", "" },
        { "say\thi", "say\thi", "" },
        { "say hi\rop Mallory", "", "the command contains a line break or control character" },
        { "say hi\nop Mallory", "", "the command contains a line break or control character" },
        { "say \u0085hi", "", "the command contains a line break or control character" },
        { "   ", "", "the command is empty" },
        { "/", "", "the command is empty" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        auto const sent = validate_console_command(c.line);
        // An empty string can stand for refusal because no accepted command is ever empty.
        if (c.sent.empty()) {
            ASSERT_FALSE(sent);
            EXPECT_EQ(sent.error().text(), c.refusal);
        } else {
            ASSERT_TRUE(sent) << sent.error().text();
            EXPECT_EQ(*sent, c.sent);
        }
    }
}

TEST(ServerConsole, ReadsReadyAndSaveLines)
{
    EXPECT_TRUE(is_ready_line("[12:00:00] [Server thread/INFO]: Done (3.21s)! For help, type \"help\""));
    // Neither the time prefix nor the letter case matters for readiness, but "Done" alone is not
    // enough, as the next line shows.
    EXPECT_TRUE(is_ready_line("DONE (1s)! FOR HELP, TYPE help"));
    EXPECT_FALSE(is_ready_line("[12:00:00] [Server thread/INFO]: Done preparing level"));

    struct Case {
        std::string_view line;
        std::optional<SaveEvent> event;
    };
    // Unlike the ready line, a save event needs the full prefix, with a valid time and the INFO
    // level, and the exact letter case. Both the bracketed thread form and the short "[23:59:59
    // INFO]" form count. The two Mallory lines show that chat text quoting a save message is not
    // taken for one, whether the player's name stands before the prefix or after it.
    for (auto const& c : {
             Case { "[12:00:00] [Server thread/INFO]: Saved the game", SaveEvent::Saved },
             Case { "[23:59:59 INFO]: Saved the game  ", SaveEvent::Saved },
             Case { "[12:00:00] [Server thread/INFO]: Automatic saving is now disabled", SaveEvent::AutosaveDisabled },
             Case { "[12:00:00] [Server thread/INFO]: Saving is already turned off", SaveEvent::SavingAlreadyOff },
             Case { "[12:00:00] [Server thread/INFO]: Unable to save the game (is there enough disk space?)",
                    SaveEvent::SaveFailed },
             Case { "[12:00:00] [Server thread/INFO]: Automatic saving is now enabled", SaveEvent::AutosaveEnabled },
             Case { "[12:00:00] [Server thread/INFO]: Saving is already turned on", SaveEvent::SavingAlreadyOn },
             Case { "[Server thread/INFO]: Saved the game", std::nullopt },
             Case { "[12:00:00] [Server thread/WARN]: Saved the game", std::nullopt },
             Case { "[12:00:00 WARN]: Saved the game", std::nullopt },
             Case { "[12:00:00] [Server thread/INFO]: saved the game", std::nullopt },
             Case { "[25:00:00] [Server thread/INFO]: Saved the game", std::nullopt },
             Case { "<Mallory> [12:00:00] [Server thread/INFO]: Saved the game", std::nullopt },
             Case { "[12:00:00] [Server thread/INFO]: <Mallory> Saved the game", std::nullopt },
         }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse_save_event(c.line), c.event);
    }
}

TEST(ServerLaunch, JavaMajorAndArguments)
{
    struct Case {
        std::string_view version;
        std::optional<std::uint32_t> major;
    };
    // The parts are compared as numbers: 1.17.1 needs 16, 1.18 to 1.20.4 need 17, and 1.21.1 and
    // 26.1 need 21. A plus sign is tolerated and a minus sign is not. Versions outside the known
    // ranges, such as 1.25 or a snapshot name, give no value instead of a guess.
    for (auto const& c : { Case { "1.16.5", 8 }, Case { "1.17.1", 16 }, Case { "1.20.4", 17 }, Case { "1.18", 17 },
             Case { "1.21.1", 21 }, Case { "26.1", 21 }, Case { "+1.+20", 17 }, Case { "1.25", std::nullopt },
             Case { "24w14a", std::nullopt }, Case { "1", std::nullopt }, Case { "1.x", std::nullopt },
             Case { "2.0", std::nullopt }, Case { "-1.20", std::nullopt } }) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(java_major_for_server(c.version), c.major);
    }

    using Args = std::vector<std::string>;
    // The extra arguments must stand before -jar, because Java hands whatever follows the jar name
    // to the server itself.
    EXPECT_EQ(server_java_arguments(1024, { "-Dx=1" }), (Args { "-Xms512M", "-Xmx1024M", "-Dx=1", "-jar", "server.jar", "--nogui" }));
    // The starting heap is half the maximum but at least 512, so 3000 gives 1500.
    EXPECT_EQ(server_java_arguments(3000, {}), (Args { "-Xms1500M", "-Xmx3000M", "-jar", "server.jar", "--nogui" }));
    // A request below 1024 is raised to it first, so 700 gives a maximum of 1024 and a start of
    // 512.
    EXPECT_EQ(server_java_arguments(700, {}), (Args { "-Xms512M", "-Xmx1024M", "-jar", "server.jar", "--nogui" }));
}
