// The launcher-update commands on a real application state, with the release feed as a loopback fake reached
// through its real address.
#include "commands/updates/update_commands.hpp"
#include "command_calls.hpp"
#include "recording_opener.hpp"
#include "bridge/events.hpp"
#include "state_fixture.hpp"
#include "system_call_filter.hpp"

#include <orvane/core/std_regex.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sodium.h>

#include <sys/stat.h>
#include <sys/syscall.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using FakeReply = fakes::Reply;
using Channel = core::UpdateChannel;
namespace fs = std::filesystem;

namespace {

// SetUp gives the fake server this same host name, so any address built from this root reaches the
// fake. The two must change together, or the checks would ask a host the fake does not answer for.
constexpr std::string_view feed_root = "https://updates.orvanelauncher.com";

// A feed good enough for a check, which compares versions and leaves the signature unread. Tests
// that go on to download use offer() instead, because this empty signature would fail there.
std::string feed(std::string_view version)
{
    // Doubled braces are fmt's escape for literal ones. With "2.0.0" the address ends in
    // /orvane-2.0.0.AppImage.
    return fmt::format(R"({{"version":"{}","url":"{}/orvane-{}.AppImage","signature":""}})", version, feed_root,
                       version);
}

// Keeps the messages of progress channels; a broadcast marks how far delivery got.
class ChannelLog final : public EventSink {
public:
    // Records the event's name and drops its payload. The notification wakes progress_of, which
    // sleeps until enough broadcasts have arrived.
    void emit(std::string_view event, std::string) override
    {
        std::lock_guard const lock(mutex);
        markers.emplace_back(event);
        changed.notify_all();
    }
    void send(ProgressChannel channel, std::string message) override
    {
        // No notification here: a reader waits for the marker broadcast after the messages, not
        // for the messages themselves.
        std::lock_guard const lock(mutex);
        messages.emplace_back(channel.id, std::move(message));
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> markers;
    std::vector<std::pair<std::uint32_t, std::string>> messages;
};

// progress_of emits this behind the progress messages and counts broadcasts instead of comparing
// names. The count holds as long as nothing else is broadcast through this sink.
constexpr EventName<bool> flush_marker { "test:flushed" };

std::string base64(std::string_view bytes)
{
    // sodium's length includes the closing NUL: a 32-byte public key needs 45 characters here, and
    // the resize below brings the text to 44. Left in, the NUL would end up inside the JSON of the
    // section or the feed.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

// A signing key of the project's kind, made for one test.
struct SigningKey {
    // The key buffers have their full length by now, since default member initialisers run before
    // the constructor's body. sodium_init answers 0 the first time, 1 when it already ran and a
    // negative number on failure, so a second key in one test passes as well.
    SigningKey()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(public_key.data()),
                            reinterpret_cast<unsigned char*>(secret_key.data()));
    }
    std::string sign(std::string_view content) const
    {
        // A detached signature has a fixed length, so the buffer is sized up front and the length
        // output is passed as null. The feed carries the result as base64 text, not as raw bytes.
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<unsigned char const*>(content.data()), content.size(),
                             reinterpret_cast<unsigned char const*>(secret_key.data()));
        return base64(signature);
    }
    // crypto_sign_keypair writes through bare pointers and cannot see how much room there is.
    // These initial lengths are what keep it inside the strings.
    std::string public_key = std::string(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secret_key = std::string(crypto_sign_SECRETKEYBYTES, '\0');
};

// The user's answers to the install question, in order; declines once they run out.
class ScriptedConfirmer final : public Confirmer {
public:
    bool confirm(ConfirmRequest const& request) override
    {
        std::lock_guard const lock(mutex);
        // Recorded before the answer is chosen, so a question beyond the script still shows up in
        // `asked` and a test can count it.
        asked.push_back(request);
        if (answers.empty())
            return false;
        auto const answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::mutex mutex;
    std::deque<bool> answers;
    std::vector<ConfirmRequest> asked;
};

// A file that cannot be opened reads as an empty string, so a comparison with real content fails
// instead of throwing. On a FIFO the open waits for a writer and the read ends when the writer
// closes, which the accepted-install test uses as its signal.
std::string read_whole(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the update commands through a real dispatcher and application state, with a fake TLS server
// for the feed and recorders for the question, the folder opener and the request to end. A test
// scripts the fake's replies, sets any limits, calls start() to register the commands, and then
// calls them by name with JSON. Calling start() again gives the commands a new update state, so an
// offer or a ready installer from before is gone.
class UpdateCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        auto server = fakes::FakeServer::start({ fakes::Transport::Tls, { "updates.orvanelauncher.com" } });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        // The state is built with its requests routed to the fake, so the fake must be running
        // first.
        state = build_routed_to(*fake);
        ASSERT_TRUE(state);
    }

    // Registers the commands over `section` (empty: the shipped one over `release_feed`).
    void start(std::string section, std::string_view release_feed = feed_root)
    {
        // An empty `section` with the default feed gives working addresses on the fake. With an
        // empty `release_feed` too, the section names no feed and both channels answer
        // "unconfigured".
        if (section.empty())
            section = updater_section(release_feed);
        // The limits are copied into the configuration here, so a test that changes time_limit or
        // max_installer_bytes does so before start(). "1.0.0" is the running version that offers
        // are compared with. The last callback counts requests to end the launcher instead of
        // ending the test process.
        register_update_commands(dispatcher, state, opener,
                                 UpdaterConfig { .section = std::move(section), .check_time_limit = time_limit,
                                                 .max_installer_bytes = max_installer_bytes },
                                 "1.0.0", UpdateHandover { confirmer, [this] { ++end_requests; } });
    }

    // Checks and downloads `installer` as release 2.0.0 on stable, signed by `key`.
    void make_ready(SigningKey const& key, std::string const& installer)
    {
        // The order matters: start() begins a fresh update state, the check stores the offer, and
        // the download accepts only a stored offer. A failed ASSERT in here leaves this helper but
        // not the test that called it, so the test's later expectations may fail as well.
        offer("2.0.0", installer, key.sign(installer));
        start(signed_section(key));
        ASSERT_EQ(check(Channel::Stable), R"({"status":"available","version":"2.0.0"})");
        ASSERT_EQ(call("update_download", R"({"channel":"stable","version":"2.0.0","progress":1})").json, "true");
    }

    // Both a verified download waiting for its install and the installer kept by an install lie in
    // here, so tests that count entries see either kind.
    fs::path installers() const { return layout().root / "backups" / "launcher-installers"; }

    // Reads the database directly, not through the update_history command. A failed read is
    // reported as a test failure and then looks like an empty history.
    std::vector<db::UpdateHistoryEntry> history()
    {
        auto rows = state->db.recent_update_history(10);
        EXPECT_TRUE(rows);
        return rows ? *rows : std::vector<db::UpdateHistoryEntry> {};
    }

    // Names the same channel and version that make_ready downloads; an install naming any other
    // pair is refused.
    static constexpr char const* install_stable = R"({"channel":"stable","version":"2.0.0"})";

    // Gives the raw JSON whether the command resolved or was refused, so an unexpected refusal
    // shows its whole error in the failed comparison.
    std::string check(Channel channel)
    {
        auto const answer
            = call("update_check", channel == Channel::Stable ? R"({"channel":"stable"})" : R"({"channel":"experimental"})");
        return answer.json;
    }

    // A section with `key` as the public key and both channels on the fake's feeds.
    std::string signed_section(SigningKey const& key)
    {
        // The adjacent literals join into one format string before fmt sees it, so {0} fills both
        // addresses and {1} the key.
        return fmt::format(R"({{"endpoints":["{0}/stable.json"],"experimentalEndpoints":["{0}/experimental.json"],)"
                           R"("pubkey":"{1}"}})",
                           feed_root, base64(key.public_key));
    }

    // Offers `version` on stable with `installer` signed by `signature`; `more` adds members to the feed.
    void offer(std::string_view version, std::string const& installer, std::string const& signature,
               std::string_view more = "")
    {
        // `more` goes in right behind the signature's closing quote, so it has to bring its own
        // comma: `,"size":65536` makes the feed end in `"signature":"...","size":65536}`.
        fake->script("/stable.json",
                     { FakeReply::ok(fmt::format(R"({{"version":"{}","url":"{}/installer","signature":"{}"{}}})",
                                                 version, feed_root, signature, more)) });
        // A test that wants a held, endless or unsized reply scripts this path again after
        // offer(); done before, this line would replace it.
        fake->script("/installer", { FakeReply::ok(installer) });
    }

    // Broadcasts a marker and waits until the sink has it. Delivery keeps its order, so by then
    // every message sent earlier has arrived, and the list for one channel is complete without
    // sleeping. There is no time limit: a marker that is not delivered leaves the test waiting.
    std::vector<std::string> progress_of(std::uint32_t channel)
    {
        events.emit(flush_marker, true);
        std::unique_lock lock(sink.mutex);
        // Counts this fixture's flushes, so a second call waits for the second marker and is not
        // satisfied by the first one, which is still in the list.
        auto const wanted = ++flushes;
        // The predicate looks at the stored markers, so a marker delivered before the wait began
        // is not missed.
        sink.changed.wait(lock, [&] { return sink.markers.size() >= wanted; });
        std::vector<std::string> messages;
        for (auto const& [id, message] : sink.messages)
            if (id == channel)
                messages.push_back(message);
        return messages;
    }

    std::size_t flushes = 0;
    std::chrono::milliseconds time_limit { 15'000 };
    // Starts from the program's own default ceiling, so only a test that lowers it departs from
    // what the launcher uses.
    std::uint64_t max_installer_bytes = UpdaterConfig {}.max_installer_bytes;
    std::unique_ptr<fakes::FakeServer> fake;
    std::shared_ptr<ScriptedConfirmer> confirmer = std::make_shared<ScriptedConfirmer>();
    int end_requests = 0;
    std::shared_ptr<launcher::testing::RecordingOpener> opener = std::make_shared<launcher::testing::RecordingOpener>();
    // The order of these members matters: the emitter refers to the sink and the dispatcher to the
    // emitter, so each is built after what it uses and destroyed before it.
    ChannelLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<AppState> state;
};

TEST(ReleaseVersion, OffersOnlyStrictlyNewerAndOnStableOnlyReleases)
{
    struct Case {
        std::string_view running, release;
        bool stable, experimental;
    };
    // Identifiers compare by value, so rc.10 beats rc.2 although "10" sorts before "2" as text.
    // Build metadata counts here, where plain SemVer precedence ignores it. A release with two
    // parts, a leading zero or a "v" is not offered on either channel, and a running version that
    // cannot be read gets no offer at all.
    for (auto const& c : std::vector<Case> {
             { "1.0.0", "2.0.0", true, true },
             { "1.0.0", "1.0.0", false, false },
             { "1.0.0", "0.9.9", false, false },
             { "1.0.0", "2.0.0-rc.1", false, true },
             { "1.0.0", "1.0.0-rc.1", false, false }, // A pre-release sorts below its release.
             { "1.0.0-rc.1", "1.0.0", true, true },
             { "1.0.0-rc.2", "1.0.0-rc.10", false, true }, // Numeric identifiers by value.
             { "1.0.0-alpha.1", "1.0.0-alpha.beta", false, true }, // Words above numbers.
             { "1.0.0-alpha", "1.0.0-alpha.1", false, true }, // More identifiers win.
             { "1.0.0", "1.0.10", true, true },
             { "1.9.0", "1.10.0", true, true },
             { "1.0.0", "1.0.0+build.2", true, true }, // Build metadata decides last.
             { "1.0.0", "2.0", false, false },
             { "1.0.0", "01.0.0", false, false },
             { "1.0.0", "v2.0.0", false, false },
             { "garbage", "2.0.0", false, false },
         }) {
        // The running version comes first. Swapping the arguments would turn 1.0.0 to 2.0.0 into a
        // downgrade and refuse it.
        EXPECT_EQ(accept_release_version(c.running, c.release, Channel::Stable), c.stable) << c.release;
        EXPECT_EQ(accept_release_version(c.running, c.release, Channel::Experimental), c.experimental) << c.release;
    }
}

TEST(UpdateFeedConfiguration, ReadsTheExperimentalAddressesOrRefusesThem)
{
    auto const read = [](std::string_view section) {
        auto const value = json::parse(section);
        // Text that does not parse is passed on as null, exactly like a missing section, so a
        // typing slip in a case's JSON would show up as an empty list and not as a parse error.
        return configure_update_feed(value ? &*value : nullptr);
    };
    // No section, a section that is no object and an object without the member all read as an
    // empty list, which means "not configured". Only a member that is present but malformed is an
    // error.
    EXPECT_EQ(configure_update_feed(nullptr), std::vector<std::string> {});
    EXPECT_EQ(read("[1, 2]"), std::vector<std::string> {});
    EXPECT_EQ(read(R"({"endpoints": []})"), std::vector<std::string> {});
    // Plain http is accepted here for a loopback address, and the addresses keep the order they
    // are written in.
    EXPECT_EQ(read(R"({"experimentalEndpoints": ["https://a.test/x.json", "http://127.0.0.1:9/y"]})"),
              (std::vector<std::string> { "https://a.test/x.json", "http://127.0.0.1:9/y" }));
    // One case for each way to be wrong: a string where the list belongs, an element that is no
    // string, text that is no address, and a scheme other than http or https.
    for (auto const* bad : { R"({"experimentalEndpoints": "https://a.test/x.json"})",
                             R"({"experimentalEndpoints": [3]})", R"({"experimentalEndpoints": ["not a url"]})",
                             R"({"experimentalEndpoints": ["ftp://a.test/x"]})" }) {
        auto const refused = read(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().code, "update_configuration_invalid");
        EXPECT_EQ(refused.error().message, "Invalid experimental release feed configuration");
        EXPECT_TRUE(refused.error().detail.has_value()) << bad;
    }
}

TEST_F(UpdateCommands, TheShippedConfigurationIsUnconfiguredOnBothChannels)
{
    start("", "");
    EXPECT_EQ(check(Channel::Stable), R"({"status":"unconfigured"})");
    EXPECT_EQ(check(Channel::Experimental), R"({"status":"unconfigured"})");
    // An unconfigured channel must answer from its configuration alone; a request here would mean
    // it asked some address anyway.
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(UpdateCommands, APreReleaseIsOfferedOnlyOnTheExperimentalChannel)
{
    // Both feeds carry the same release, so the different answers below can come only from the
    // channel's rule.
    fake->script("/stable.json", { FakeReply::ok(feed("2.0.0-rc.1")) });
    fake->script("/experimental.json", { FakeReply::ok(feed("2.0.0-rc.1")) });
    start("");
    EXPECT_EQ(check(Channel::Stable), R"({"status":"up_to_date"})");
    EXPECT_EQ(check(Channel::Experimental), R"({"status":"available","version":"2.0.0-rc.1"})");
    // One request each shows that stable answered "up_to_date" after reading its own feed, not by
    // skipping it, and that neither channel read the other's.
    EXPECT_EQ(fake->request_count("/stable.json"), 1u);
    EXPECT_EQ(fake->request_count("/experimental.json"), 1u);
}

TEST_F(UpdateCommands, ABadExperimentalListIsRefusedAndStableStillChecks)
{
    fake->script("/stable.json", { FakeReply::ok(feed("1.0.0")) });
    // Registration succeeds with the malformed list. The refusal comes when the experimental
    // channel is checked, which is what leaves stable usable.
    start(fmt::format(R"({{"endpoints":["{}/stable.json"],"experimentalEndpoints":"{}/experimental.json"}})",
                      feed_root, feed_root));
    auto const refused = rejected("update_check", R"({"channel":"experimental"})");
    EXPECT_EQ(refused.code, "update_configuration_invalid");
    EXPECT_EQ(check(Channel::Stable), R"({"status":"up_to_date"})");
}

TEST_F(UpdateCommands, AFailedCheckRemovesTheOfferAndASilentFeedEndsAtTheTimeLimit)
{
    // Long enough for a busy machine's good answers, short enough that the silent feed ends the test quickly.
    time_limit = std::chrono::milliseconds(2000);
    auto silent = FakeReply::ok(feed("2.0.0"));
    // Held before the first byte of the body, so nothing but the time limit can end this check.
    silent.hold_after = 0;
    // The replies are used up in this order, one for each check: a good offer, broken JSON, then
    // silence. A check added in between would shift them.
    fake->script("/stable.json", { FakeReply::ok(feed("2.0.0")), FakeReply::ok("{not json"), silent });
    start("");
    EXPECT_EQ(check(Channel::Stable), R"({"status":"available","version":"2.0.0"})");

    auto const broken = rejected("update_check", R"({"channel":"stable"})");
    EXPECT_EQ(broken.code, "update_check_failed");
    EXPECT_EQ(broken.message, "Could not check for launcher updates");
    // The offer went with the failed check: nothing can be downloaded now.
    EXPECT_EQ(rejected("update_download", R"({"channel":"stable","version":"2.0.0","progress":1})").code,
              "update_unavailable");
    auto const silent_answer = rejected("update_check", R"({"channel":"stable"})");
    EXPECT_EQ(silent_answer.code, "update_check_failed");
    // Broken JSON and silence share one code, so the detail is what shows that the time limit
    // ended this check.
    EXPECT_NE(silent_answer.detail.value_or("").find("no answer within"), std::string::npos);
    fake->release_holds();
}

// A check waiting on a silent feed used to hold the launcher's end (and the test harness's) for its whole limit.
TEST_F(UpdateCommands, TheExitEndsACheckWaitingOnASilentFeed)
{
    // Far longer than the test may take, so an answer can come only from the exit request.
    time_limit = std::chrono::minutes(10);
    auto silent = FakeReply::ok(feed("2.0.0"));
    silent.hold_after = 0;
    fake->script("/stable.json", { silent });
    start("");
    std::optional<CommandError> answer;
    {
        // The jthread joins at the end of this block, so `answer` is fully written before it is
        // read below.
        std::jthread checking([&] { answer = rejected("update_check", R"({"channel":"stable"})"); });
        // Makes sure the check is already waiting on the feed; stopping sooner would test a check
        // that had not yet begun.
        fake->wait_for_holds("/stable.json");
        state->exit.request_stop();
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, "update_check_failed");
    EXPECT_EQ(answer->detail, "operation cancelled");
    fake->release_holds();
}

TEST_F(UpdateCommands, ASignedInstallerIsDownloadedWithProgressAndKept)
{
    SigningKey const key;
    std::string const installer(64 * 1024, 'x');
    offer("2.0.0", installer, key.sign(installer));
    start(signed_section(key));
    EXPECT_EQ(rejected("update_download", R"({"channel":"stable","version":"2.0.0","progress":1})").code,
              "update_unavailable"); // Nothing was checked yet.
    EXPECT_EQ(check(Channel::Stable), R"({"status":"available","version":"2.0.0"})");
    EXPECT_EQ(rejected("update_download", R"({"channel":"stable","version":"1.9.0","progress":1})").code,
              "update_unavailable");
    // Offers are kept by channel: the one found on stable cannot be downloaded as an experimental
    // release.
    EXPECT_EQ(rejected("update_download", R"({"channel":"experimental","version":"2.0.0","progress":1})").code,
              "update_unavailable");

    // Channel 7 is used by no earlier attempt in this test, so progress_of(7) returns this
    // download's messages alone.
    EXPECT_EQ(call("update_download", R"({"channel":"stable","version":"2.0.0","progress":7})").json, "true");
    // The clock stands still: only the first chunk's message and the completing one go out.
    auto const messages = progress_of(7);
    ASSERT_FALSE(messages.empty());
    // One message if the first chunk already held all 65536 bytes, two if the body came in pieces.
    ASSERT_LE(messages.size(), 2u);
    EXPECT_EQ(messages.back(), R"({"received":65536,"total":65536})");
    // The verified installer waits on disk, alone in a private folder, rather than in memory.
    std::vector<fs::path> waiting;
    for (auto const& entry : fs::directory_iterator(installers()))
        waiting.push_back(entry.path());
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(fs::status(waiting[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(read_whole(waiting[0] / "installer"), installer);
    // The download has ended, so there is nothing to cancel; the waiting installer does not count
    // as a running download.
    EXPECT_EQ(call("update_cancel", "{}").json, "false");
}

// An installer may weigh what its feed declares, and never more than the ceiling: a feed streaming zeros grew the
// file to 3 GiB and the process to 4.1 GB before the signature check. Nothing of a refused one stays.
TEST_F(UpdateCommands, AnInstallerPastItsDeclaredSizeOrTheCeilingIsCutOff)
{
    SigningKey const key;
    std::string const installer(64 * 1024, 'x');
    // 1048576 bytes, sixteen times the installer. It has to be set before start(), which copies
    // it.
    max_installer_bytes = 1 << 20;
    auto endless = FakeReply::ok(std::string(64 * 1024, '\0'));
    endless.endless = true;
    struct Case {
        std::string name;
        std::string size; // Members added to the feed.
        FakeReply reply;
        std::string detail; // Empty: downloaded.
    };
    // The first case declares one byte more than the ceiling, the second sends 4 bytes past its
    // declared 65536, and the third declares nothing, so the ceiling itself is its limit. The last
    // shows that meeting the declared size exactly is allowed.
    Case const cases[] = {
        { "declared past the ceiling", R"(,"size":1048577)", FakeReply::ok(installer),
          "the release feed declares an installer of 1048577 bytes, more than the 1048576 bytes allowed" },
        { "longer than declared", R"(,"size":65536)", FakeReply::ok(installer + "more"),
          "the server sent more than the 65536 bytes published for it" },
        { "endless, no size declared", "", endless, "the server sent more than the 1048576 bytes published for it" },
        { "exactly the declared size", R"(,"size":65536)", FakeReply::ok(installer), "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        offer("2.0.0", installer, key.sign(installer), c.size);
        // Replaces the reply that offer() scripted. The signature still covers the plain
        // installer.
        fake->script("/installer", { c.reply });
        start(signed_section(key));
        ASSERT_EQ(check(Channel::Stable), R"({"status":"available","version":"2.0.0"})");
        auto const asked = fake->request_count("/installer");
        auto const answer = call("update_download", R"({"channel":"stable","version":"2.0.0","progress":1})");
        if (c.detail.empty()) {
            EXPECT_EQ(answer.json, "true");
            // The accepted installer rightly stays in the folder, so the check below that nothing
            // is left does not apply to it.
            continue;
        }
        ASSERT_FALSE(answer.resolved);
        auto const refused = launcher::testing::parse<CommandError>(answer.json);
        EXPECT_EQ(refused.code, "update_download_failed");
        EXPECT_NE(refused.detail.value_or("").find(c.detail), std::string::npos) << refused.detail.value_or("");
        // A declared size over the ceiling is refused from the feed alone, without asking for the
        // installer at all.
        if (c.name == "declared past the ceiling") {
            EXPECT_EQ(fake->request_count("/installer"), asked);
        }
        std::error_code error;
        // Either state is right: the folder may not have been made yet, or it was made and then
        // emptied again.
        EXPECT_TRUE(!fs::exists(installers()) || fs::is_empty(installers(), error));
    }
}

TEST_F(UpdateCommands, AnInstallerThatDoesNotVerifyIsRefused)
{
    SigningKey const key, other;
    std::string const installer = "MZ pretend installer";
    struct Case {
        std::string name, section, signature;
    };
    // The check answers "available" in all four cases, since it does not verify anything; the
    // refusal belongs to the download. The first signature is well formed and covers the right
    // bytes, so the key alone makes it fail.
    for (auto const& c : std::vector<Case> {
             { "signed by another key", signed_section(key), other.sign(installer) },
             { "no signature", signed_section(key), "" },
             { "a signature that is not base64", signed_section(key), "%%%" },
             { "no public key configured", updater_section(feed_root), key.sign(installer) },
         }) {
        offer("2.0.0", installer, c.signature);
        start(c.section); // Replaces the bodies, with an update state of their own.
        ASSERT_EQ(check(Channel::Stable), R"({"status":"available","version":"2.0.0"})") << c.name;
        auto const refused = rejected("update_download", R"({"channel":"stable","version":"2.0.0","progress":1})");
        EXPECT_EQ(refused.code, "update_download_failed") << c.name;
        EXPECT_EQ(refused.message, "Could not download or verify the update");
    }
}

TEST_F(UpdateCommands, ASecondDownloadIsBusyAndCancelStopsTheFirst)
{
    SigningKey const key;
    std::string const installer(32 * 1024, 'x');
    offer("2.0.0", installer, key.sign(installer));
    auto held = FakeReply::ok(installer);
    // 1024 of 32768 bytes go out and the rest waits, so the first download stays under way while
    // the other commands run.
    held.hold_after = 1024;
    fake->script("/installer", { held });
    start(signed_section(key));
    EXPECT_EQ(call("update_cancel", "{}").json, "false");
    ASSERT_EQ(check(Channel::Stable), R"({"status":"available","version":"2.0.0"})");

    auto const answers = std::make_shared<launcher::testing::Answers>();
    // Dispatched without waiting for the answer, because call() would block until the held
    // download ended.
    ASSERT_TRUE(dispatcher.dispatch_command(launcher::testing::make_invoke(
        "update_download", R"({"channel":"stable","version":"2.0.0","progress":3})", answers)));
    fake->wait_for_holds("/installer");
    // Nothing was offered on experimental, so "update_busy" here also shows that a running
    // download is noticed before the offer is looked up, and that one download blocks both
    // channels.
    EXPECT_EQ(rejected("update_download", R"({"channel":"experimental","version":"2.0.0","progress":4})").code,
              "update_busy");
    EXPECT_EQ(call("update_cancel", "{}").json, "true");
    auto const first = answers->wait_for(1).at(0);
    // A cancelled download is not an error: it resolves with false.
    EXPECT_TRUE(first.resolved);
    EXPECT_EQ(first.json, "false");
    fake->release_holds();
    // Idle again: the next download goes ahead.
    fake->script("/installer", { FakeReply::ok(installer) });
    // Succeeds without a new check, so cancelling keeps the offer.
    EXPECT_EQ(call("update_download", R"({"channel":"stable","version":"2.0.0","progress":5})").json, "true");
}

// A cancel that meets the download only after its transfer returned reached nothing: it answers false, whichever
// of the two then takes the lock first. The download answers false and keeps nothing when the cancel came first,
// and keeps the installer otherwise. The lock order is the scheduler's, so the race runs many times.
TEST_F(UpdateCommands, ACancelAfterTheTransferEndedAnswersFalse)
{
    SigningKey const key;
    std::string const installer(16 * 1024, 'x');
    auto held = FakeReply::ok(installer);
    held.hold_after = 1024;
    fake->script("/installer", { held });
    UpdaterConfig const config { .section = signed_section(key) };
    args::UpdateDownload const download { .channel = Channel::Stable, .version = "2.0.0", .progress = { 1 } };
    // The commands' functions are called directly with an update state owned by the test, because
    // the test has to hold that state's lock itself. The offer a check would have stored is filled
    // in by hand.
    Updates updates;
    updates.offered[Channel::Stable]
        = AvailableRelease { "2.0.0", "1.0.0", fmt::format("{}/installer", feed_root), key.sign(installer) };
    constexpr std::size_t runs = 24;
    for (std::size_t run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        // Drops the installer of an earlier run, so that `ready` at the end speaks for this run
        // alone.
        updates.ready.reset();
        std::optional<CommandResult<bool>> downloaded;
        std::jthread downloading([&] { downloaded = update_download(*state, updates, config, events, download); });
        // The count of holds runs on over the whole test: run 0 waits for the first, run 23 for
        // the twenty-fourth.
        fake->wait_for_holds("/installer", run + 1);
        // Taken while the transfer is still held, so the download cannot get past its next lock
        // before the cancel is there to compete for it.
        std::unique_lock relock_waits(updates.lock);
        fake->release_holds();
        while (updates.transfer_waiting.load())
            std::this_thread::yield(); // The download is between its transfer and the lock the test holds.
        std::optional<bool> cancelled;
        std::jthread cancelling([&] { cancelled = update_cancel(updates); });
        relock_waits.unlock();
        cancelling.join();
        downloading.join();
        // The same in either order, because no transfer was left for the cancel to stop.
        EXPECT_EQ(cancelled, false);
        ASSERT_TRUE(downloaded && *downloaded);
        // Whoever won, the answer and the state must agree: true with an installer ready, or false
        // with none.
        EXPECT_EQ(**downloaded, updates.ready != nullptr);
    }
}

TEST_F(UpdateCommands, HistoryListsTheTenNewestAttemptsNewestFirst)
{
    start("");
    EXPECT_EQ(call("update_history", "{}").json, "[]");
    // Eleven rows, one second apart, go from 1.0.1 to 1.0.11. The limit of ten drops the oldest,
    // so the list runs from 1.0.11 down to 1.0.2.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(state->db.insert_update_request(fmt::format("2026-03-01T12:00:{:02}+00:00", i), "1.0.0",
                                                    fmt::format("1.0.{}", i + 1), "stable"));
    auto const rows = resolved<std::vector<db::UpdateHistoryEntry>>("update_history", "{}");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().to_version, "1.0.11");
    EXPECT_EQ(rows.back().to_version, "1.0.2");
    EXPECT_EQ(rows.front().outcome, "installer_requested");
}

TEST_F(UpdateCommands, OpeningTheInstallersFolderCreatesItPrivate)
{
    start("");
    EXPECT_EQ(call("update_open_installers", "{}").json, "null");
    auto const folder = layout().root / "backups" / "launcher-installers";
    // The folder did not exist before the call, and the opener was asked once, for exactly this
    // path.
    ASSERT_EQ(opener->opened(), std::vector<std::string> { "folder " + folder.string() });
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // The desktop's opener may take seconds to answer: it is never waited for on the thread that delivered the
    // call, which in the program is the window's.
    EXPECT_NE(opener->threads(), std::vector { std::this_thread::get_id() });

    opener->failure = "no file manager";
    auto const refused = rejected("update_open_installers", "{}");
    EXPECT_EQ(refused.code, "open_failed");
    EXPECT_EQ(refused.message, "Could not open the saved installers folder");
    EXPECT_EQ(refused.detail, "no file manager");

    // A file where the folder belongs.
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    { std::ofstream(folder) << "in the way"; }
    // The opener is still set to fail, yet the code is "io" and not "open_failed": making the
    // folder comes first, and its failure ends the command.
    EXPECT_EQ(rejected("update_open_installers", "{}").code, "io");
}

TEST(InstallerFileName, TakesTheExtensionFromTheFirstBytes)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view content, name;
    };
    // The sv suffix keeps zero bytes, where a plain literal would be cut at the first one. "\x7F"
    // and "ELF" are separate literals because the E would otherwise be read as another hex digit.
    // A signature counts only when whole: three bytes of the four for .zip fall back to .AppImage,
    // as does empty content.
    for (auto const& c : std::vector<Case> {
             { "MZ\x90\x00"sv, "Orvane-Launcher-2.1.0.exe" },
             { "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00"sv, "Orvane-Launcher-2.1.0.msi" },
             { "\xD0\xCF\x11\xE0\xA1\xB1\x1A"sv, "Orvane-Launcher-2.1.0.AppImage" }, // Seven bytes of the eight.
             { "PK\x03\x04"sv, "Orvane-Launcher-2.1.0.zip" },
             { "PK\x03"sv, "Orvane-Launcher-2.1.0.AppImage" },
             { "\x7F" "ELF"sv, "Orvane-Launcher-2.1.0.AppImage" },
             { "M"sv, "Orvane-Launcher-2.1.0.AppImage" },
             { ""sv, "Orvane-Launcher-2.1.0.AppImage" },
         })
        EXPECT_EQ(installer_file_name("2.1.0", c.content), c.name) << c.name;
}

TEST_F(UpdateCommands, InstallWantsTheReadyInstallerTheUsersYesAndNoGameOrServerRunning)
{
    SigningKey const key;
    // Nothing is downloaded yet. make_ready below calls start() again, which gives the commands a
    // fresh state.
    start(signed_section(key));
    EXPECT_EQ(rejected("update_install", install_stable).code, "update_not_ready");
    make_ready(key, "#!/bin/sh\nexit 0\n");
    for (auto const* other : { R"({"channel":"experimental","version":"2.0.0"})",
                               R"({"channel":"stable","version":"2.0.1"})" }) {
        auto const refused = rejected("update_install", other);
        EXPECT_EQ(refused.code, "update_not_ready") << other;
        EXPECT_EQ(refused.message, "Download the verified update first");
    }
    // Readiness is settled before the user is asked, so none of the three refused installs raised
    // a question.
    EXPECT_TRUE(confirmer->asked.empty()) << "nothing to confirm without a ready installer";

    // Declined: nothing recorded, kept, or ended.
    confirmer->answers = { false };
    EXPECT_EQ(call("update_install", install_stable).json, "false");
    ASSERT_EQ(confirmer->asked.size(), 1u);
    EXPECT_EQ(confirmer->asked[0].title, "Install launcher update");
    EXPECT_EQ(confirmer->asked[0].text, "Install Orvane Launcher 2.0.0? The launcher will close to apply the update.");
    EXPECT_EQ(confirmer->asked[0].accept_label, "Install");
    EXPECT_EQ(confirmer->asked[0].decline_label, "Cancel");
    EXPECT_TRUE(history().empty());
    EXPECT_FALSE(fs::exists(installers() / "Orvane-Launcher-2.0.0.AppImage"));

    // A game or a dedicated server still running refuses the installation once it is confirmed: the launcher's
    // exit would stop the server under its players. Only whether the tables are empty counts.
    auto const game_runs = [&](bool runs) {
        state->running_games.with([&](auto& games) {
            // Cleared first, so that passing false empties the table again for the next round.
            games.clear();
            if (runs)
                games.emplace("survival-0a1b2c3d", RunningGame {});
        });
    };
    auto const server_runs = [&](bool runs) {
        state->running_servers.with([&](auto& servers) {
            servers.clear();
            if (runs)
                servers.emplace("smp-0a1b2c3d", nullptr);
        });
    };
    for (auto const& running : { std::function<void(bool)>(game_runs), std::function<void(bool)>(server_runs) }) {
        running(true);
        confirmer->answers = { true };
        auto const refused = rejected("update_install", install_stable);
        EXPECT_EQ(refused.code, "update_processes_running");
        EXPECT_EQ(refused.message, "Stop running games and servers before installing the update");
        running(false);
    }
    // One declined and two refused installs. Both refusals had asked first, so running games and
    // servers are looked at after the user's yes.
    EXPECT_EQ(confirmer->asked.size(), 3u);
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(end_requests, 0);

    // The ready installer survived them all: with nothing running it installs.
    confirmer->answers = { true };
    EXPECT_EQ(call("update_install", install_stable).json, "true");
    EXPECT_EQ(end_requests, 1);
}

TEST_F(UpdateCommands, AnAcceptedInstallKeepsTheInstallerRecordsItStartsItAndEndsTheLauncher)
{
    SigningKey const key;
    // The installer reports through a FIFO, so the test reads its word as soon as it runs, and waits for nothing else.
    auto const marker = layout().root / "installer-ran";
    ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
    // Reports its working directory, which shows that the installer is started inside the
    // installers folder. The quotes keep the path in one piece for the shell.
    std::string const installer = fmt::format("#!/bin/sh\necho \"ran in $(pwd)\" > '{}'\n", marker.string());
    make_ready(key, installer);
    confirmer->answers = { true };
    EXPECT_EQ(call("update_install", install_stable).json, "true");
    // Opening the FIFO waits until the script opens its end, and the read finishes when the script
    // closes it, so no sleep or polling is needed.
    EXPECT_EQ(read_whole(marker), fmt::format("ran in {}\n", installers().string()));
    EXPECT_EQ(end_requests, 1);

    auto const saved = installers() / "Orvane-Launcher-2.0.0.AppImage";
    EXPECT_EQ(read_whole(saved), installer);
    EXPECT_EQ(fs::status(saved).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(installers()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The private folder of the download must be gone as well, not just any half-written copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(installers()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";

    auto const rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, "installer_requested");
    EXPECT_EQ(rows[0].from_version, "1.0.0");
    EXPECT_EQ(rows[0].to_version, "2.0.0");
    EXPECT_EQ(rows[0].channel, "stable");
    // A UTC time ending in +00:00, with no fraction or one of 3, 6 or 9 digits.
    EXPECT_TRUE(std::regex_match(rows[0].at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
        << rows[0].at;

    // The installer was handed over: nothing is ready any more.
    EXPECT_EQ(rejected("update_install", install_stable).code, "update_not_ready");
    // The next start running the new version reads the attempt as installed.
    ASSERT_TRUE(state->db.reconcile_update_history("2.0.0"));
    EXPECT_EQ(history().at(0).outcome, "installed");
}

// A data folder on a disk shared with another system (FAT, exFAT: every file shown 0777, no change of mode, no
// second name) refused every update at its chmod and its link. The installer is kept as a copy there and starts.
TEST_F(UpdateCommands, AnInstallerIsKeptAndStartsWhereTheDiskRefusesModesAndSecondNames)
{
    SigningKey const key;
    std::string const installer = "#!/bin/sh\nexit 0\n";
    // Stands in for the private folder a download makes. The update is put together by hand, so
    // the test begins at the install itself, without a feed or a question.
    auto const download = installers() / ".download-test";
    fs::create_directories(download);
    ASSERT_TRUE(core::write_file_bytes(download / "installer", installer));
    // Has to happen before the refusals below begin, since they would refuse this change of mode
    // too.
    fs::permissions(download / "installer", fs::perms::all); // As the disk shows every file.
    DownloadedUpdate const update {
        .release = { .version = "2.0.0", .current_version = "1.0.0", .url = "", .signature = key.sign(installer),
                     .size = std::nullopt },
        .installer = InstallerFile(download, download / "installer"),
    };
    UpdaterConfig const config { .section = signed_section(key) };
    CommandResult<void> installed;
    // Inside the call, changing a mode and adding a second name both fail with EPERM, as they do
    // on such a disk. The outer assertion is about running under the refusals; the result of the
    // install is checked after it.
    ASSERT_TRUE(orvane::testing::run_with_refusals(
        { { SYS_fchmod, EPERM }, { SYS_fchmodat, EPERM }, { SYS_link, EPERM }, { SYS_linkat, EPERM } },
        [&] { installed = install_launcher_update(update, *state, config, [this] { ++end_requests; }); }));
    ASSERT_TRUE(installed) << installed.error().message << ": " << installed.error().detail.value_or("");
    EXPECT_EQ(read_whole(installers() / "Orvane-Launcher-2.0.0.AppImage"), installer);
    EXPECT_EQ(end_requests, 1);
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history().at(0).outcome, "installer_requested");
}

TEST_F(UpdateCommands, AnInstallerThatCannotStartIsRecordedAsFailedAndTheLauncherStays)
{
    SigningKey const key;
    // The first bytes give the saved file its .exe name, and the system cannot run the content, so
    // keeping it succeeds and starting it fails.
    std::string const installer = "MZ\x90 a Windows program does not run here";
    make_ready(key, installer);
    for (int attempt = 0; attempt < 2; ++attempt) { // The second reuses the saved file, which verifies.
        confirmer->answers = { true };
        auto const refused = rejected("update_install", install_stable);
        EXPECT_EQ(refused.code, "update_install_failed");
        EXPECT_EQ(refused.message, "The installer could not start");
        EXPECT_TRUE(refused.detail.has_value());
    }
    EXPECT_EQ(end_requests, 0);
    EXPECT_EQ(read_whole(installers() / "Orvane-Launcher-2.0.0.exe"), installer);
    auto const rows = history();
    // Each attempt gets a row of its own; the second does not overwrite the first.
    ASSERT_EQ(rows.size(), 2u);
    for (auto const& row : rows)
        EXPECT_EQ(row.outcome, "installer_failed");
}

TEST_F(UpdateCommands, AnInstallerThatCannotBeKeptIsNeitherRecordedNorStarted)
{
    SigningKey const key;
    struct Case {
        std::string name;
        std::function<void(fs::path const& folder)> plant;
        std::string detail_part;
    };
    // The first case puts other content under the name the installer would be saved as, which must
    // be refused and not overwritten. The second puts a file where the whole folder belongs.
    for (auto const& c : std::vector<Case> {
             { "a different file of that name",
               [](fs::path const& folder) { std::ofstream(folder / "Orvane-Launcher-2.0.0.AppImage") << "tampered"; },
               "a different or damaged installer already exists at" },
             { "a file where the folder belongs",
               [](fs::path const& folder) {
                   fs::remove_all(folder);
                   std::ofstream(folder) << "in the way";
               },
               "launcher-installers" },
         }) {
        make_ready(key, "#!/bin/sh\nexit 0\n");
        // Planted after make_ready, whose download needs the folder in working order.
        c.plant(installers());
        confirmer->answers = { true };
        auto const refused = rejected("update_install", install_stable);
        EXPECT_EQ(refused.code, "update_backup_failed") << c.name;
        EXPECT_EQ(refused.message, "Could not keep the verified installer for rollback");
        EXPECT_NE(refused.detail.value_or("").find(c.detail_part), std::string::npos) << refused.detail.value_or("");
        // An installer is kept before it is recorded or started, so failing to keep it must leave
        // no row and no request to end.
        EXPECT_TRUE(history().empty()) << c.name;
        EXPECT_EQ(end_requests, 0) << c.name;
        // Removes the planted file in either form, so that the next case can download again.
        fs::remove_all(installers());
    }
}

TEST_F(UpdateCommands, ADownloadWithoutALengthReportsNoTotal)
{
    SigningKey const key;
    std::string const installer(48 * 1024, 'y');
    offer("2.0.0", installer, key.sign(installer));
    auto chunked = FakeReply::ok(installer);
    // The reply leaves out its length, and the feed declares no size either, so the download has
    // no total to report.
    chunked.unsized = true;
    fake->script("/installer", { chunked });
    start(signed_section(key));
    ASSERT_EQ(check(Channel::Stable), R"({"status":"available","version":"2.0.0"})");
    EXPECT_EQ(call("update_download", R"({"channel":"stable","version":"2.0.0","progress":9})").json, "true");
    // The clock stands still and no length completes: only the first chunk's message goes out.
    auto const messages = progress_of(9);
    ASSERT_EQ(messages.size(), 1u);
    // Only the end is compared, because the number received depends on how large the first chunk
    // was.
    EXPECT_TRUE(messages[0].ends_with(R"(,"total":null})")) << messages[0];
}

} // namespace
