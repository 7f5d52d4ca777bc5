// The sign-in commands end to end: the registered bodies on a real application state, the identity platform,
// Xbox Live and the game services as one TLS fake reached through their real addresses, and the sign-in's
// polling pauses on a virtual clock.
#include "command_calls.hpp"
#include "commands/accounts/account_commands.hpp"
#include "commands/accounts/launch_session.hpp"
#include "event_log.hpp"
#include "state_fixture.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/time.hpp>
#include <orvane/fakes/account_services.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <thread>

using namespace orvane;
using namespace orvane::launcher;
using namespace std::chrono_literals;
using FakeReply = fakes::Reply;
using launcher::testing::Answer;
using launcher::testing::parse;
namespace fs = std::filesystem;

namespace {

// The polling pauses only move this clock, and it keeps what they were asked to wait.
class VirtualPauses {
public:
    // Both callbacks lock the same mutex and capture this object, so it has to outlive whatever
    // was given the clock. A pause returns at once, but moves the time by its full length, so the
    // caller sees the wait as having passed; the stop token is not looked at.
    auth::PollClock poll_clock()
    {
        return { [this] {
                    std::lock_guard const lock(m_mutex);
                    return m_now;
                },
                 [this](std::chrono::milliseconds duration, std::stop_token) {
                     std::lock_guard const lock(m_mutex);
                     m_now += duration;
                     m_pauses.push_back(duration);
                     return true;
                 } };
    }
    std::vector<std::chrono::milliseconds> pauses() const
    {
        std::lock_guard const lock(m_mutex);
        return m_pauses;
    }

private:
    mutable std::mutex m_mutex;
    // An arbitrary start well above zero; only the differences that the pauses add to it matter.
    std::chrono::steady_clock::time_point m_now { 1000h };
    std::vector<std::chrono::milliseconds> m_pauses;
};

// Counts from the real system clock, which the virtual pauses do not move. A negative offset gives
// a session that has already expired: -1s is one second ago.
std::string expiry_from_now(std::chrono::seconds offset)
{
    return core::format_rfc3339_offset(std::chrono::system_clock::now() + offset);
}

// Each test gets its own fake server, state and dispatcher. A test scripts the fake's replies by
// path, runs a command through the dispatcher or calls refresh_launch_session directly, then
// checks the answer, the requests the fake recorded, the token files and the activity log.
class AccountCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    // Gives CommandCalls the dispatcher that SetUp registers the account commands on.
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        // A failed assertion in SetUp makes GoogleTest skip the test body, so the tests use the
        // server and the state without checking them again.
        auto server = fakes::FakeServer::start({ fakes::Transport::Tls, fakes::account_hosts() });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        // The local variable hides the fixture's function of the same name, hence the explicit
        // this. The route to the fake and the virtual clock must be set before build, which takes
        // the options over.
        auto options = this->options();
        launcher::testing::route_to(options, *fake);
        options.sign_in_clock = pauses.poll_clock();
        state = build(std::move(options));
        ASSERT_TRUE(state);
        register_account_commands(dispatcher, state);
    }

    // auth_begin, then auth_complete with what it answered.
    Answer sign_in()
    {
        // The doubled braces in the format string come out as the single braces of the JSON
        // object. Interval and expiry are passed on just as auth_begin answered them, so a test
        // sets the polling pace by the device code answer it scripts.
        auto const code = resolved<DeviceCodeView>("auth_begin", "{}");
        return call("auth_complete", fmt::format(R"({{"deviceCode": "{}", "expiresIn": {}, "interval": {}}})",
                                                 code.device_code, code.expires_in, code.interval));
    }

    // Names the path where the store is expected to keep an account, for tests that check the file
    // itself or plant one that cannot be opened.
    fs::path token_file(std::string_view account) const
    {
        return layout().root / "secrets" / "accounts" / fmt::format("{}.bin", account);
    }

    // Filters the latest 100 entries down to those of the sign-in, so entries from other sources
    // do not disturb the counts the tests expect.
    std::vector<db::ActivityEntry> auth_activity() const
    {
        auto entries = state->db.recent_activity(100).value_or(std::vector<db::ActivityEntry> {});
        std::erase_if(entries, [](auto const& entry) { return entry.source != "auth"; });
        return entries;
    }

    std::vector<fakes::RecordedRequest> requests_to(std::string const& path) const
    {
        auto requests = fake->requests();
        std::erase_if(requests, [&](auto const& request) { return request.path != path; });
        return requests;
    }

    // Stores an account straight through the token store, without a sign-in. Its game token is the
    // fixed "old-game-token", so a test can tell whether a renewal replaced it. ASSERT_TRUE needs
    // a void function and on failure leaves only this helper, not the test that called it.
    void save_account(std::string id, std::string refresh_token, std::string name)
    {
        ASSERT_TRUE(state->token_store->save_tokens({ id, std::move(refresh_token), "old-game-token", id, std::move(name) }));
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // state and the dispatcher go before the pauses, the event sink and the server that they use.
    // The emitter needs the sink, and the dispatcher the emitter, when they are constructed.
    std::unique_ptr<fakes::FakeServer> fake;
    fakes::AccountSecrets const secrets;
    VirtualPauses pauses;
    launcher::testing::EventLog sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<AppState> state;
};

TEST_F(AccountCommands, SignsInThroughPendingAndSlowDownAndSavesTheAccount)
{
    fake->script(fakes::device_code_path, { FakeReply::ok(fakes::device_code_answer(secrets, 1)) });
    // Replies are used in this order, one for each poll: two that say to keep waiting, one that
    // asks for a slower pace, then the tokens.
    fake->script(fakes::token_path, { fakes::oauth_error("authorization_pending"),
                                      fakes::oauth_error("authorization_pending"), fakes::oauth_error("slow_down"),
                                      FakeReply::ok(fakes::token_answer(secrets)) });
    fakes::script_xbox_chain(*fake, secrets);

    auto const code = resolved<DeviceCodeView>("auth_begin", "{}");
    EXPECT_EQ(code.user_code, "ABCD-EFGH");
    EXPECT_EQ(code.verification_uri, "https://www.microsoft.com/link");
    auto const answer = call("auth_complete", fmt::format(R"({{"deviceCode": "{}", "expiresIn": 900, "interval": 1}})",
                                                          code.device_code));
    ASSERT_TRUE(answer.resolved) << answer.json;
    EXPECT_EQ(parse<AccountView>(answer.json),
              (AccountView { fakes::tester_uuid, "Tester", fakes::tester_xuid, true, true }));
    // A second between polls, and five more after slow_down.
    EXPECT_EQ(pauses.pauses(), (std::vector<std::chrono::milliseconds> { 1s, 1s, 1s, 5s, 1s }));
    EXPECT_EQ(requests_to(fakes::token_path).size(), 4U);

    struct stat info {};
    ASSERT_EQ(::stat(token_file(fakes::tester_uuid).c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    auto const saved = state->token_store->load_tokens(fakes::tester_uuid);
    // Two layers are checked before the tokens are read: that the load succeeded, and that it
    // found an account.
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->ms_refresh_token, secrets.refresh_token);
    EXPECT_EQ((*saved)->mc_access_token, secrets.game_token);

    auto const activity = auth_activity();
    ASSERT_EQ(activity.size(), 1U);
    EXPECT_EQ(activity[0].message, "signed in as Tester");
    EXPECT_EQ(activity[0].details, std::optional<std::string>("session saved"));
    EXPECT_EQ(resolved<std::optional<AccountView>>("auth_status", "{}"),
              (AccountView { fakes::tester_uuid, "Tester", fakes::tester_xuid, true, true }));
}

// Without a refresh token the sign-in lasts for this run only: nothing on disk, and the activity says so.
TEST_F(AccountCommands, ASignInWithoutRefreshTokenIsNotSaved)
{
    fake->script(fakes::device_code_path, { FakeReply::ok(fakes::device_code_answer(secrets, 0)) });
    // The false leaves the refresh token out of the answer, the one thing that sets this sign-in
    // apart from a saved one.
    fake->script(fakes::token_path, { FakeReply::ok(fakes::token_answer(secrets, false)) });
    fakes::script_xbox_chain(*fake, secrets);
    auto const answer = sign_in();
    ASSERT_TRUE(answer.resolved) << answer.json;
    EXPECT_FALSE(parse<AccountView>(answer.json).persistent);
    EXPECT_EQ(pauses.pauses(), (std::vector<std::chrono::milliseconds> { 1s })); // Interval 0 polls every second.
    EXPECT_FALSE(fs::exists(token_file(fakes::tester_uuid)));
    // The placeholder "?" keeps a failed listing from passing as an empty one.
    EXPECT_EQ(state->token_store->list_accounts().value_or(std::vector<std::string> { "?" }),
              std::vector<std::string> {});
    auto const activity = auth_activity();
    ASSERT_EQ(activity.size(), 1U);
    EXPECT_EQ(activity[0].details, std::nullopt);
    ASSERT_TRUE(state->signed_in.copy());
}

TEST_F(AccountCommands, FailuresReachThePlayerAsAuthErrors)
{
    // Scripted once though sign_in asks for a device code in both rounds, so the test counts on
    // the fake repeating its last reply. The token path gets a new script in each round.
    fake->script(fakes::device_code_path, { FakeReply::ok(fakes::device_code_answer(secrets)) });
    struct Case {
        std::string name;
        FakeReply reply;
        std::string message;
    };
    for (auto const& test :
         { Case { "expired", fakes::oauth_error("expired_token"),
                  "authentication failed: the sign-in code expired; start the sign-in again" },
           Case { "declined", fakes::oauth_error("authorization_declined"),
                  "authentication failed: the sign-in was declined" } }) {
        SCOPED_TRACE(test.name);
        fake->script(fakes::token_path, { test.reply });
        auto const answer = sign_in();
        ASSERT_FALSE(answer.resolved);
        auto const error = parse<CommandError>(answer.json);
        EXPECT_EQ(error.code, "auth");
        EXPECT_EQ(error.message, test.message);
    }
    EXPECT_FALSE(state->signed_in.copy());
    EXPECT_TRUE(auth_activity().empty());
}

TEST_F(AccountCommands, AValidSessionIsUsedWithoutAsking)
{
    auth::AccountSession const session { secrets.game_token, fakes::tester_uuid, "Tester", expiry_from_now(1h),
                                         std::nullopt };
    // Put straight into memory with an hour left and no token file behind it, so neither call
    // below has a saved account to fall back on.
    state->signed_in.replace(session);
    EXPECT_EQ(refresh_launch_session(*state), session);
    EXPECT_EQ(resolved<AccountView>("auth_resume", "{}"),
              (AccountView { fakes::tester_uuid, "Tester", std::nullopt, true, true }));
    EXPECT_TRUE(fake->requests().empty());
    auto const activity = auth_activity();
    // The launch refresh and auth_resume together leave one entry, so using a session that is
    // still valid for a launch is not logged as a restore.
    ASSERT_EQ(activity.size(), 1U);
    EXPECT_EQ(activity[0].message, "restored the session for Tester");
}

// An expired session is renewed from the first saved account in byte order; an answer without a new refresh
// token keeps the one just spent.
TEST_F(AccountCommands, AnExpiredSessionIsRenewedFromTheFirstSavedAccount)
{
    state->signed_in.replace(auth::AccountSession { "stale", "x", "Old", expiry_from_now(-1s), std::nullopt });
    save_account("b-second", "refresh-b", "Second");
    // Saved after b-second although it sorts before it; choosing by the order of saving would send
    // refresh-b instead.
    save_account(fakes::tester_uuid, "refresh-first", "Tester");
    // Holds an access token only. The spent refresh token must therefore be written back with the
    // new game token, or the next renewal would have nothing to send.
    fake->script(fakes::token_path, { FakeReply::ok(R"({"access_token":"ms-access-token-3b9d"})") });
    fakes::script_xbox_chain(*fake, secrets);

    auto const session = refresh_launch_session(*state);
    ASSERT_TRUE(session) << session.error().message();
    EXPECT_EQ(session->access_token, secrets.game_token);
    // The renewed session also replaces the stale one in memory, where the next launch looks
    // first.
    EXPECT_EQ(state->signed_in.copy(), *session);
    auto const sent = requests_to(fakes::token_path);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].body, "client_id=4f7a2c91d06b3e58&grant_type=refresh_token&refresh_token=refresh-first"
                            "&scope=XboxLive.signin%20offline_access");
    auto const saved = state->token_store->load_tokens(fakes::tester_uuid);
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->ms_refresh_token, "refresh-first");
    EXPECT_EQ((*saved)->mc_access_token, secrets.game_token);
}

// A refused refresh token changes nothing: the saved file stays byte for byte, the session stays as it was.
TEST_F(AccountCommands, ARefusedRefreshKeepsTheSavedAccount)
{
    save_account(fakes::tester_uuid, "refresh-first", "Tester");
    auto const before = core::read_file_bytes(token_file(fakes::tester_uuid));
    ASSERT_TRUE(before);
    fake->script(fakes::token_path, { fakes::oauth_error("invalid_grant", "AADSTS70008: expired") });

    auto const error = rejected("auth_resume", "{}");
    EXPECT_EQ(error.code, "auth");
    EXPECT_EQ(error.message, "authentication failed: the saved session is no longer valid; sign in again");
    EXPECT_EQ(core::read_file_bytes(token_file(fakes::tester_uuid)), before);
    EXPECT_FALSE(state->signed_in.copy());

    // A 503 says nothing about the token itself, so the message gives the HTTP status instead of
    // telling the player to sign in again.
    fake->script(fakes::token_path, { FakeReply::with_status(503) });
    EXPECT_EQ(rejected("auth_resume", "{}").message,
              "authentication failed: token refresh failed (HTTP 503 Service Unavailable): ");
}

TEST_F(AccountCommands, WithoutAUsableAccountTheRefreshSaysWhy)
{
    EXPECT_EQ(refresh_launch_session(*state).error().message(),
              "authentication failed: no saved account on this machine; sign in with Microsoft");
    // An account that exists but has an empty refresh token gets its own message, and the empty
    // token is never sent, as the request check at the end shows.
    save_account("a-first", "", "Nameless");
    EXPECT_EQ(refresh_launch_session(*state).error().message(),
              "authentication failed: the saved account has no refresh token; sign in again");
    // A first file that does not open is the store's failure, not a missing sign-in: a launch then stops on it.
    ASSERT_TRUE(core::write_file_bytes(token_file("0-broken"), "not sealed at all"));
    // "0-broken" sorts before "a-first" in byte order, so it is the account picked now. Its
    // failure is returned as it is, with no move on to the next file.
    auto const broken = refresh_launch_session(*state);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), core::ErrorKind::Other);
    EXPECT_TRUE(fake->requests().empty());
}

// Two launches that find the session expired at once spend the refresh token once.
TEST_F(AccountCommands, TwoRenewalsAtOnceSendOneRefresh)
{
    save_account(fakes::tester_uuid, "refresh-first", "Tester");
    FakeReply held = FakeReply::ok(fakes::token_answer(secrets));
    held.hold_after = 0;
    // Holding the reply keeps the first renewal unfinished for as long as the test needs.
    fake->script(fakes::token_path, { held });
    fakes::script_xbox_chain(*fake, secrets);

    std::optional<Result<auth::AccountSession>> first, second;
    std::jthread first_launch([&] { first = refresh_launch_session(*state); });
    // Returns once the first launch's request is being held, so the second launch starts while
    // that renewal is under way. Whether the second then waits for it or arrives after the
    // release, it must end up with the same session and send no request of its own.
    fake->wait_for_holds(fakes::token_path);
    std::jthread second_launch([&] { second = refresh_launch_session(*state); });
    fake->release_holds();
    // Both threads are joined before their results are read, since each writes its own without a
    // lock.
    first_launch.join();
    second_launch.join();
    ASSERT_TRUE(first && *first) << (*first).error().message();
    ASSERT_TRUE(second && *second) << (*second).error().message();
    EXPECT_EQ(**first, **second);
    EXPECT_EQ(requests_to(fakes::token_path).size(), 1U);
}

TEST_F(AccountCommands, StatusReportsTheFirstReadableAccountAndSignOutForgetsAll)
{
    EXPECT_EQ(resolved<std::optional<AccountView>>("auth_status", "{}"), std::nullopt);
    save_account("b-second", "refresh-b", "Second");
    save_account("c-third", "refresh-c", "Third");
    // A first file sealed by something else: logged and skipped.
    ASSERT_TRUE(core::write_file_bytes(token_file("a-broken"), "not sealed at all"));
    // Here the file that does not open is passed over and b-second reported, unlike in a launch
    // refresh, which stops on such a file. The last field is false because the account is only
    // saved, with no session in memory.
    EXPECT_EQ(resolved<std::optional<AccountView>>("auth_status", "{}"),
              (AccountView { "b-second", "Second", std::nullopt, true, false }));

    // An expired session in memory is still reported as active.
    state->signed_in.replace(auth::AccountSession { "t", "u", "Mem", expiry_from_now(-1s), std::nullopt });
    // The session in memory wins over the saved accounts, even once expired: "u" is reported, not
    // b-second.
    EXPECT_EQ(resolved<std::optional<AccountView>>("auth_status", "{}"),
              (AccountView { "u", "Mem", std::nullopt, true, true }));

    EXPECT_EQ(call("auth_sign_out", "{}").json, "null");
    EXPECT_FALSE(state->signed_in.copy());
    // Three files were there before, the one that does not open among them, and signing out has to
    // remove them all.
    EXPECT_EQ(state->token_store->list_accounts().value_or(std::vector<std::string> { "?" }),
              std::vector<std::string> {});
    EXPECT_EQ(resolved<std::optional<AccountView>>("auth_status", "{}"), std::nullopt);
}

} // namespace
