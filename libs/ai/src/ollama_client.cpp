/*
 * Builds a client for a loopback address and runs two exchanges over libcurl: the model list,
 * collected whole and then parsed, and the chat, parsed while it arrives. Both go through perform,
 * which drives one request on the calling thread and passes body pieces through receive_body to
 * the caller's sink. A Transfer record carries the reason for an early end back out of libcurl,
 * and perform turns it into the error reported. The stop token is looked at both between waits and
 * on arriving data.
 */
#include <orvane/ai/ollama_client.hpp>

#include <orvane/ai/stream_lines.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/net/http_client.hpp>
#include <orvane/net/url.hpp>

#include <curl/curl.h>
#include <fmt/format.h>

#include <exception>
#include <memory>

namespace orvane::ai {

namespace {

// With these deleters perform can return at any point and its easy and multi handles are still
// released.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

core::CoreError unreachable(OllamaClient const& client, std::string_view reason)
{
    return core::CoreError::http(fmt::format("could not reach Ollama at {}: {}. Is it running?", client.endpoint(), reason));
}

core::CoreError bad_status(long status)
{
    return core::CoreError::http(fmt::format("Ollama returned HTTP {}", net::status_with_reason(static_cast<std::uint16_t>(status))));
}

// Hands the body of a 2xx answer over piece by piece; an error returned stops the transfer with that error.
using BodySink = std::function<std::optional<core::CoreError>(std::string_view)>;

// Shared by perform and receive_body during one request. libcurl reports any refusal by the
// callback as the same write error, so these fields hold the real reason for perform to read
// afterwards.
struct Transfer {
    CURL* easy = nullptr;
    std::stop_token stop;
    BodySink const* sink = nullptr;
    bool cancelled = false;
    bool refused_status = false;
    std::optional<core::CoreError> sink_failure;
};

// libcurl's write callback. Returning fewer bytes than were offered ends the transfer, which is
// why each refusal records its reason first and then returns 0.
std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    // A piece that arrives after the stop was asked for is dropped unread.
    if (transfer.stop.stop_requested()) {
        transfer.cancelled = true;
        return 0;
    }
    // The status line has been read before any body arrives, so an error page is refused at its
    // first piece and never reaches the sink as if it were an answer.
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        transfer.refused_status = true;
        return 0;
    }
    // The sink runs caller code such as `on_token`. A standard exception is turned into an error
    // here because it must not unwind through libcurl's C frames.
    try {
        if (auto failure = (*transfer.sink)(std::string_view(data, size * count))) {
            transfer.sink_failure = std::move(failure);
            return 0;
        }
    } catch (std::exception const& error) {
        transfer.sink_failure = core::CoreError::other(error.what());
        return 0;
    }
    return size * count;
}

// Head means that no status was received, Body that the transfer broke after one was.
enum class Stage { Head, Body };

// What broke a transfer, as the caller words it: before any answer, or while reading the body.
using BreakWording = std::function<core::CoreError(Stage, std::string_view reason)>;

// One request on its own connection, driven on the calling thread, within `time_limit` when one is given; the stop
// token wakes the wait at once, and leaving closes the connection whatever state it is in.
Status perform(OllamaClient const& client, std::string const& url, std::optional<std::string> const& post_body,
               std::optional<std::chrono::milliseconds> time_limit, std::stop_token stop, BodySink const& sink,
               BreakWording const& wording)
{
    Easy const easy(curl_easy_init());
    Multi const multi(curl_multi_init());
    if (!easy || !multi)
        return fail(unreachable(client, "the HTTP layer could not start"));
    Transfer transfer { easy.get(), stop, &sink, false, false, std::nullopt };
    // Starts empty so that the end of perform can tell whether libcurl wrote a detailed message
    // into it.
    char error_text[CURL_ERROR_SIZE] = {};
    List headers;
    List resolve;
    auto const& options = client.options();
    // `ok` gathers the result of the whole setup: after the first failure the later options are
    // skipped and the request is not started.
    bool ok = curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count())) == CURLE_OK;
    if (time_limit)
        ok = ok && curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit->count())) == CURLE_OK;
    // Prompts never leave the machine: no proxy from the settings or the environment, no redirect.
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_PROXY, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // requests run on several threads.
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error_text) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &receive_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (client.pinned_resolve()) {
        // libcurl does not copy the list, so `resolve` and `headers` are declared at function
        // level and outlive the transfer.
        resolve.reset(curl_slist_append(nullptr, client.pinned_resolve()->c_str()));
        ok = ok && resolve && curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, resolve.get()) == CURLE_OK;
    }
    if (post_body) {
        // The empty "Expect:" removes the header libcurl may add to larger posts, which would make
        // it wait for a "100 Continue" before sending the body.
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        if (headers)
            headers.reset(curl_slist_append(headers.release(), "Expect:"));
        ok = ok && headers && curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size())) == CURLE_OK;
        // Makes the request a POST. libcurl keeps the pointer without copying the text, so the
        // caller's string must stay unchanged until perform returns.
        ok = ok && curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, post_body->c_str()) == CURLE_OK;
    }
    if (!ok || curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK)
        return fail(unreachable(client, "the HTTP layer refused the request"));

    CURLcode outcome = CURLE_OK;
    {
        // curl_multi_wakeup may be called from another thread, so the thread requesting the stop
        // can end the wait below. The inner scope destroys the callback, waiting for a running
        // one, before the multi handle goes away.
        std::stop_callback const wake(stop, [handle = multi.get()] { curl_multi_wakeup(handle); });
        int running = 1;
        auto const poll_ms = static_cast<int>(options.cancel_poll.count());
        while (true) {
            // Looked at before the first curl_multi_perform, so a request whose stop was already
            // asked for sends nothing.
            if (stop.stop_requested()) {
                transfer.cancelled = true;
                break;
            }
            // A failure of the multi handle has no transfer result of its own; a receive error
            // stands in for it so that the outcome is not taken for success.
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                outcome = CURLE_RECV_ERROR;
                break;
            }
            // With a single transfer, none running means it has ended, well or badly. Its result
            // is available only from the message queue.
            if (running == 0) {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
                    if (message->msg == CURLMSG_DONE)
                        outcome = message->data.result;
                break;
            }
            // Sleeps until the socket has something to do, a wakeup comes or `cancel_poll` has
            // passed.
            curl_multi_poll(multi.get(), nullptr, 0, poll_ms, nullptr);
        }
    }
    curl_multi_remove_handle(multi.get(), easy.get());

    // The order of these checks decides which error is reported. A stop comes first, because a
    // transfer it broke also looks like a failure; one that had already finished well still counts
    // as a success.
    if (transfer.cancelled || (outcome != CURLE_OK && stop.stop_requested()))
        return fail(core::CoreError::cancelled());
    // Reported ahead of libcurl's outcome, which would say only that writing failed.
    if (transfer.sink_failure)
        return fail(std::move(*transfer.sink_failure));
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // The second half covers an answer without a body, such as a bare 404 or a redirect, for which
    // receive_body may never have run.
    if (transfer.refused_status || (outcome == CURLE_OK && (status < 200 || status > 299)))
        return fail(bad_status(status));
    if (outcome != CURLE_OK) {
        std::string const reason = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(outcome);
        // A status of 0 means no status line came, so the server counts as not reached.
        return fail(wording(status == 0 ? Stage::Head : Stage::Body, reason));
    }
    return {};
}

} // namespace

OllamaClient::OllamaClient(std::string endpoint, std::optional<std::string> pinned_resolve, OllamaClientOptions options)
    : m_endpoint(std::move(endpoint))
    , m_pinned_resolve(std::move(pinned_resolve))
    , m_options(std::move(options))
{
}

Result<OllamaClient> new_ollama_client(std::string_view endpoint, OllamaClientOptions options)
{
    auto const refused = [] { return core::CoreError::invalid_input(std::string(endpoint_refused_text)); };
    // The URL parser drops an empty query or fragment marker, which must refuse the address all the same.
    if (endpoint.find_first_of("?#") != std::string_view::npos)
        return fail(refused());
    auto url = net::parse_url(endpoint);
    if (!url || !url->user.empty() || !url->password.empty() || !net::is_loopback_host(url->host))
        return fail(refused());
    std::string normalised = url->text;
    while (!normalised.empty() && normalised.back() == '/')
        normalised.pop_back();
    std::optional<std::string> pinned;
    if (url->host == "localhost") {
        auto const port = url->port.value_or(url->scheme == "https" ? 443 : 80);
        pinned = fmt::format("localhost:{}:127.0.0.1,[::1]", port);
    }
    return OllamaClient(std::move(normalised), std::move(pinned), std::move(options));
}

Result<TagsResponse> list_models(OllamaClient const& client, std::stop_token stop)
{
    std::string body;
    auto const limit = client.options().max_tags_bytes;
    BodySink const sink = [&](std::string_view piece) -> std::optional<core::CoreError> {
        // Checked before appending, so `body` never grows past the limit; a list of exactly
        // `limit` bytes is still accepted.
        if (body.size() + piece.size() > limit)
            return core::CoreError::http(fmt::format("unexpected Ollama response: larger than {} bytes", limit));
        body.append(piece);
        return std::nullopt;
    };
    BreakWording const wording = [&](Stage stage, std::string_view reason) {
        if (stage == Stage::Head)
            return unreachable(client, reason);
        return core::CoreError::http(fmt::format("unexpected Ollama response: {}", reason));
    };
    if (auto done = perform(client, client.endpoint() + "/api/tags", std::nullopt, client.options().status_time_limit,
                                std::move(stop), sink, wording); !done)
        return fail(std::move(done).error());
    auto tags = json::from_json<TagsResponse>(body);
    if (!tags)
        return fail(core::CoreError::http(fmt::format("unexpected Ollama response: {}", tags.error().text())));
    return std::move(*tags);
}

std::string answer_cut_note(std::size_t max_answer_bytes)
{
    constexpr std::size_t kibibyte = 1024;
    // Uses the largest unit that divides evenly: 1048576 gives "1 MiB", 1572864 gives "1536 KiB"
    // and 1500 gives "1500 bytes".
    auto const size = max_answer_bytes % (kibibyte * kibibyte) == 0 ? fmt::format("{} MiB", max_answer_bytes / kibibyte / kibibyte)
                      : max_answer_bytes % kibibyte == 0          ? fmt::format("{} KiB", max_answer_bytes / kibibyte)
                                                                   : fmt::format("{} bytes", max_answer_bytes);
    return fmt::format("\n\n[The answer was cut off here: it passed {}.]", size);
}

Result<std::string> stream_chat(OllamaClient const& client, std::string_view model, std::vector<ChatMessage> messages,
                                std::optional<float> temperature, std::stop_token stop, TokenCallback const& on_token)
{
    if (core::is_blank(model))
        return fail(core::CoreError::invalid_input("no AI model selected; pick one in Settings"));
    ChatRequest const request { std::string(model), std::move(messages), true,
                                ChatOptions { temperature.value_or(default_temperature) } };
    auto const body = json::to_json(request);
    auto const max_answer = client.options().max_answer_bytes;
    std::string answer;
    bool cut = false;
    // Lives across all pieces of this answer, since a piece may end in the middle of a line.
    LineBuffer lines { .pending = {}, .max_line_bytes = client.options().max_line_bytes };
    // The one place where the answer grows, so the returned text and what `on_token` was given
    // stay the same, cut note included. An empty callback is allowed.
    auto const hand_on = [&](std::string const& text) {
        answer += text;
        if (on_token)
            on_token(text);
    };
    // Until the cut the answer is never longer than `max_answer`, so the subtraction cannot wrap.
    // The note may take it past the limit, which is why `cut` is tested first.
    auto const take = [&](std::string token) {
        if (cut)
            return;
        if (token.size() <= max_answer - answer.size()) {
            hand_on(token);
            return;
        }
        // Kept up to the limit, never ending inside a character.
        auto keep = max_answer - answer.size();
        // `token[keep]` is the first byte dropped; while it is a UTF-8 continuation byte the cut
        // moves back. With room for 2 bytes, "aé" (61 C3 A9) would be split before A9, so keep
        // falls to 1 and only "a" stays.
        while (keep > 0 && (static_cast<unsigned char>(token[keep]) & 0xC0) == 0x80)
            --keep;
        token.resize(keep);
        if (!token.empty())
            hand_on(token);
        hand_on(answer_cut_note(max_answer));
        cut = true;
    };
    BodySink const sink = [&](std::string_view piece) -> std::optional<core::CoreError> {
        auto tokens = feed_stream_lines(lines, piece);
        if (!tokens)
            return std::move(tokens).error();
        for (auto& token : *tokens)
            take(std::move(token));
        // Any error ends the transfer; it is not reported once the answer is cut.
        if (cut)
            return core::CoreError::other("answer cut");
        return std::nullopt;
    };
    BreakWording const wording = [&](Stage stage, std::string_view reason) {
        if (stage == Stage::Head)
            return unreachable(client, reason);
        return core::CoreError::http(fmt::format("Ollama stream interrupted: {}", reason));
    };
    auto done = perform(client, client.endpoint() + "/api/chat", body, std::nullopt, std::move(stop), sink, wording);
    // Comes before the check of `done`, which after a cut holds the sink's artificial error
    // although the shortened answer is a success.
    if (cut)
        return answer;
    if (!done)
        return fail(std::move(done).error());
    // Reached only after a complete transfer. A last line without a line feed is still in the
    // buffer, and its token goes through `take` so that the limit holds for it too.
    auto last = finish_stream_lines(lines);
    if (!last)
        return fail(std::move(last).error());
    if (*last)
        take(std::move(**last));
    return answer;
}

} // namespace orvane::ai
