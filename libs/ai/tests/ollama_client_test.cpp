// The local model client against a loopback fake of the model server: which endpoints it accepts, what it sends,
// how a streamed answer comes apart, and that a stop closes a silent stream.
#include <orvane/ai/ollama_client.hpp>

#include <orvane/core/error.hpp>
#include <orvane/fakes/model_server.hpp>

#include "loopback_port.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orvane;
using namespace orvane::ai;
using orvane::fakes::ChatScript;
using orvane::fakes::done_line;
using orvane::fakes::FakeModelServer;
using orvane::fakes::token_line;
using orvane::testing::Connections;
using orvane::testing::LoopbackPort;

namespace {

std::unique_ptr<FakeModelServer> start_fake()
{
    auto fake = FakeModelServer::start();
    EXPECT_TRUE(fake);
    return std::move(*fake);
}

OllamaClient client_of(FakeModelServer const& fake)
{
    auto client = new_ollama_client(fake.endpoint());
    EXPECT_TRUE(client);
    return std::move(*client);
}

struct Streamed {
    Result<std::string> answer;
    std::vector<std::string> tokens;
};

Streamed chat(OllamaClient const& client, std::stop_token stop = {}, std::string_view model = "llama3.2:3b")
{
    Streamed streamed { std::string(), {} };
    streamed.answer = stream_chat(client, model, { system_message("Be brief."), user_message("Why?") }, std::nullopt,
                                  std::move(stop), [&](std::string const& token) { streamed.tokens.push_back(token); });
    return streamed;
}

std::string failure_of(Result<std::string> const& answer)
{
    return answer ? std::string("answered: ") + *answer : answer.error().message();
}

} // namespace

TEST(OllamaEndpoint, AcceptsOnlyLocalAddressesWithoutExtras)
{
    struct Case {
        std::string_view endpoint;
        std::string_view normalised; // Empty: refused.
    };
    Case const cases[] = {
        { "http://localhost:11434/", "http://localhost:11434" },
        { "HTTP://LOCALHOST:11434/", "http://localhost:11434" },
        { "https://127.8.9.10:9999", "https://127.8.9.10:9999" },
        { "http://[::1]:11434", "http://[::1]:11434" },
        { "http://127.0.0.1:80/ollama/", "http://127.0.0.1/ollama" },
        { "http://localhost:11434///", "http://localhost:11434" },
        { "http://[::ffff:127.0.0.1]:11434", "" },
        { "http://0.0.0.0:11434", "" },
        { "http://192.168.1.20:11434", "" },
        { "http://ollama.local:11434", "" },
        { "http://localhost.example.com", "" },
        { "http://user@localhost:11434", "" },
        { "http://user:secret@localhost:11434", "" },
        { "http://localhost:11434/?", "" },
        { "http://localhost:11434/?a=1", "" },
        { "http://localhost:11434/#", "" },
        { "ftp://localhost:11434", "" },
        { "localhost:11434", "" },
        { "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.endpoint);
        auto const client = new_ollama_client(c.endpoint);
        if (c.normalised.empty()) {
            ASSERT_FALSE(client);
            EXPECT_EQ(client.error().message(), fmt::format("invalid input: {}", endpoint_refused_text));
        } else {
            ASSERT_TRUE(client) << client.error().message();
            EXPECT_EQ(client->endpoint(), c.normalised);
        }
    }
    auto const local = new_ollama_client("http://localhost:11500");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->pinned_resolve(), "localhost:11500:127.0.0.1,[::1]");
}

TEST(OllamaModels, ListsModelsAndWordsEachFailure)
{
    auto fake = start_fake();
    auto const client = client_of(*fake);
    fake->set_tags(200, R"({"models":[{"name":"llama3.2:3b","size":2019393189,"details":{"family":"llama",)"
                        R"("parameter_size":"3.2B"}},{"name":"qwen"}]})");
    auto const models = list_models(client);
    ASSERT_TRUE(models) << models.error().message();
    ASSERT_EQ(models->models.size(), 2u);
    EXPECT_EQ(models->models[0].details->parameter_size, "3.2B");
    EXPECT_EQ(models->models[1].details, std::nullopt);
    EXPECT_EQ(fake->last_user_agent(), "orvane-launcher/1.0.0 (https://github.com/orvane/orvane-launcher)");

    fake->set_tags(404, "no");
    EXPECT_EQ(list_models(client).error().message(), "network error: Ollama returned HTTP 404 Not Found");
    fake->set_tags(200, R"({"models":7})");
    EXPECT_EQ(list_models(client).error().message().substr(0, 49), "network error: unexpected Ollama response: invali");

    auto const closed = LoopbackPort::hold(Connections::Refused);
    ASSERT_TRUE(closed) << closed.error().message();
    auto const nobody = new_ollama_client(fmt::format("http://127.0.0.1:{}", closed->port()));
    ASSERT_TRUE(nobody);
    auto const refused = list_models(*nobody);
    ASSERT_FALSE(refused);
    auto const text = refused.error().message();
    EXPECT_TRUE(text.starts_with(fmt::format("network error: could not reach Ollama at http://127.0.0.1:{}: ", closed->port())))
        << text;
    EXPECT_TRUE(text.ends_with(". Is it running?")) << text;
}

// A server that accepted the connection and never answered kept the status check waiting for ever: the model
// list now has an overall limit and reads as an unreachable server.
TEST(OllamaModels, ASilentServerIsUnreachableAfterTheStatusLimit)
{
    auto const silent = LoopbackPort::hold(Connections::AcceptedAndIgnored);
    ASSERT_TRUE(silent) << silent.error().message();
    OllamaClientOptions options;
    options.status_time_limit = std::chrono::milliseconds(200);
    auto const client = new_ollama_client(fmt::format("http://127.0.0.1:{}", silent->port()), options);
    ASSERT_TRUE(client);
    // Bounds the test itself, should the limit not hold: the list then ends cancelled.
    std::stop_source give_up;
    std::jthread const watchdog([&](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, done, std::chrono::seconds(30), [] { return false; }) && !done.stop_requested())
            give_up.request_stop();
    });

    auto const listed = list_models(*client, give_up.get_token());

    ASSERT_FALSE(listed);
    auto const text = listed.error().message();
    EXPECT_TRUE(text.starts_with(fmt::format("network error: could not reach Ollama at http://127.0.0.1:{}: ", silent->port())))
        << text;
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(". Is it running?")) << text;
}

TEST(OllamaChat, SendsTheStreamingRequestAndJoinsTheTokens)
{
    auto fake = start_fake();
    auto const client = client_of(*fake);
    auto const split = token_line("lo, wor");
    fake->script_chat({ ChatScript::lines({ token_line("Hel"), split.substr(0, 20), split.substr(20) + "\n  \n",
                                            token_line("ld") + R"({"message":{"role":"assistant","content":"!"}})" }) });
    auto const streamed = chat(client);
    ASSERT_TRUE(streamed.answer) << streamed.answer.error().message();
    EXPECT_EQ(*streamed.answer, "Hello, world!");
    EXPECT_EQ(streamed.tokens, (std::vector<std::string> { "Hel", "lo, wor", "ld", "!" }));
    ASSERT_EQ(fake->chat_bodies().size(), 1u);
    EXPECT_EQ(fake->chat_bodies()[0],
              R"({"model":"llama3.2:3b","messages":[{"role":"system","content":"Be brief."},)"
              R"({"role":"user","content":"Why?"}],"stream":true,"options":{"temperature":0.3}})");
}

TEST(OllamaChat, EndsOnEveryKindOfFailure)
{
    auto fake = start_fake();
    auto const client = client_of(*fake);
    ChatScript redirect;
    redirect.status = 302;
    redirect.location = "http://127.0.0.1:1/elsewhere";
    ChatScript dropped = ChatScript::lines({ token_line("partial") });
    dropped.drop_at_end = true;
    struct Case {
        std::string_view name;
        ChatScript script;
        std::string failure;
        std::vector<std::string> tokens;
    };
    Case const cases[] = {
        { "error line", ChatScript::lines({ token_line("a"), "{\"error\":\"out of memory\"}\n" }),
          "network error: Ollama: out of memory", { "a" } },
        { "not json", ChatScript::lines({ "<html>\n" }), "network error: unexpected Ollama stream line: ", {} },
        { "redirect", redirect, "network error: Ollama returned HTTP 302 Found", {} },
        { "404", ChatScript { .status = 404 }, "network error: Ollama returned HTTP 404 Not Found", {} },
        { "drop", dropped, "network error: Ollama stream interrupted: ", { "partial" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fake->script_chat({ c.script });
        auto const streamed = chat(client);
        auto const text = failure_of(streamed.answer);
        EXPECT_EQ(text.substr(0, c.failure.size()), c.failure) << text;
        EXPECT_EQ(streamed.tokens, c.tokens);
    }
    // The redirect was an answer, never followed: the fake saw one request per case.
    EXPECT_EQ(fake->chat_bodies().size(), std::size(cases));

    auto const blank = chat(client, {}, "  ");
    EXPECT_EQ(failure_of(blank.answer), "invalid input: no AI model selected; pick one in Settings");
    EXPECT_EQ(fake->chat_bodies().size(), std::size(cases));
}

TEST(OllamaChat, AStopEndsASilentStreamAndClosesTheConnection)
{
    auto fake = start_fake();
    auto const client = client_of(*fake);
    ChatScript silent = ChatScript::lines({ token_line("Thinking"), done_line() });
    silent.hold_before = 1;
    silent.probe_after_hold = true;
    fake->script_chat({ silent });
    std::stop_source stop;
    Streamed streamed { std::string(), {} };
    std::thread asker([&] { streamed = chat(client, stop.get_token()); });
    fake->wait_for_hold();
    stop.request_stop();
    asker.join();
    ASSERT_FALSE(streamed.answer);
    EXPECT_EQ(streamed.answer.error().kind(), core::ErrorKind::Cancelled);
    // The fake goes on writing after the stop: it must find the connection gone rather than a reader.
    fake->release();
    fake->wait_for_client_gone();
}

// A model streaming without end took gigabytes: the answer keeps what came up to its limit, never half a character,
// ends with the note, and the connection is closed rather than read on.
TEST(OllamaChat, ALongAnswerIsCutAtItsLimitAndTheStreamClosed)
{
    auto fake = start_fake();
    OllamaClientOptions options;
    options.max_answer_bytes = 10;
    auto const client = new_ollama_client(fake->endpoint(), options);
    ASSERT_TRUE(client);
    ChatScript endless = ChatScript::lines({ token_line("abcdefghi"), token_line("\u00e9\u00e9"), token_line("more") });
    endless.hold_before = 2;
    endless.probe_after_hold = true;
    fake->script_chat({ endless });

    auto const streamed = chat(*client);

    ASSERT_TRUE(streamed.answer) << streamed.answer.error().message();
    EXPECT_EQ(*streamed.answer, "abcdefghi" + answer_cut_note(10));
    EXPECT_EQ(streamed.tokens, (std::vector<std::string> { "abcdefghi", answer_cut_note(10) }));
    EXPECT_EQ(answer_cut_note(10), "\n\n[The answer was cut off here: it passed 10 bytes.]");
    EXPECT_EQ(answer_cut_note(1024 * 1024), "\n\n[The answer was cut off here: it passed 1 MiB.]");
    fake->wait_for_hold();
    fake->release();
    fake->wait_for_client_gone();
}
