// The assistant's only road to a language model: a small HTTP client for an Ollama server on the user's own
// machine. Prompts carry game logs and instance details, so every address that is not a loopback one is refused,
// no proxy is used and no redirect is followed. Built anew for each command from the `aiEndpoint` setting.
#pragma once

#include <orvane/ai/model_server.hpp>
#include <orvane/core/result.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ai {

inline constexpr std::string_view endpoint_refused_text =
    "Ollama endpoint must be a local HTTP(S) URL (localhost or a loopback IP), without credentials, a query, "
    "or a fragment";

struct OllamaClientOptions {
    std::string user_agent = "orvane-launcher/1.0.0 (https://github.com/orvane/orvane-launcher)";
    std::chrono::milliseconds connect_timeout { 15'000 };
    // The whole model list request, connection included. A local server lists its models in milliseconds, so
    // one that accepts and stays silent is reported after this instead of leaving the status check waiting.
    // Streamed answers have no such limit: a model may think for minutes, and a stop ends them.
    std::chrono::milliseconds status_time_limit { 5'000 };
    // How often a silent stream looks at its stop token; a stop also wakes it at once.
    std::chrono::milliseconds cancel_poll { 50 };
    // The longest model list read into memory; far above any real one.
    std::size_t max_tags_bytes = 8 * 1024 * 1024;
    // The longest answer kept: a local model's whole context window is a few hundred KiB of text, so a longer
    // stream is a model talking in a loop or a server streaming junk.
    std::size_t max_answer_bytes = 1024 * 1024;
    // The longest streamed line (see default_max_stream_line_bytes).
    std::size_t max_line_bytes = 1024 * 1024;
};

class OllamaClient {
public:
    // The endpoint as normalised by URL parsing, without trailing '/'; paths are appended to it.
    [[nodiscard]] std::string const& endpoint() const { return m_endpoint; }
    [[nodiscard]] OllamaClientOptions const& options() const { return m_options; }
    // "localhost:PORT:127.0.0.1,[::1]" when the host is the name localhost, so no resolver can send it elsewhere.
    [[nodiscard]] std::optional<std::string> const& pinned_resolve() const { return m_pinned_resolve; }

private:
    friend Result<OllamaClient> new_ollama_client(std::string_view endpoint, OllamaClientOptions options);
    OllamaClient(std::string endpoint, std::optional<std::string> pinned_resolve, OllamaClientOptions options);

    std::string m_endpoint;
    std::optional<std::string> m_pinned_resolve;
    OllamaClientOptions m_options;
};

// InvalidInput endpoint_refused_text unless `endpoint` is an absolute http(s) URL to localhost, 127.0.0.0/8 or
// [::1] with no user name, password, query or fragment. Pure; any thread.
[[nodiscard]] Result<OllamaClient> new_ollama_client(std::string_view endpoint, OllamaClientOptions options = {});

// GET {endpoint}/api/tags within `status_time_limit`. Http "could not reach Ollama at {endpoint}: {reason}. Is it
// running?" (also when no answer came within the limit), Http "Ollama
// returned HTTP {status and reason}" for a status outside 2xx, Http "unexpected Ollama response: {reason}" for a
// body that is not a model list; Cancelled when `stop` is requested. Blocks the calling thread.
[[nodiscard]] Result<TagsResponse> list_models(OllamaClient const& client, std::stop_token stop = {});

// The temperature when the caller gives none.
inline constexpr float default_temperature = 0.3f;

using TokenCallback = std::function<void(std::string const& token)>;

// What ends an answer that passed `max_answer_bytes`: the answer keeps what came up to the limit, this note is
// appended (and handed to `on_token` like a token) and the stream is closed.
[[nodiscard]] std::string answer_cut_note(std::size_t max_answer_bytes);

// POST {endpoint}/api/chat with "stream": true; hands each token to `on_token` in order as soon as its line is
// complete and returns the whole answer, cut as answer_cut_note says when it passes `max_answer_bytes`. InvalidInput "no AI model selected; pick one in Settings" for a blank
// model (nothing sent); the failures of list_models for the exchange; Http "Ollama stream interrupted: {reason}"
// when the body breaks off; the line failures of parse_stream_line; Cancelled as soon as `stop` is requested,
// which closes the connection. No partial answer on failure: callers keep what `on_token` got. Blocks the calling
// thread, which also runs `on_token`.
[[nodiscard]] Result<std::string> stream_chat(OllamaClient const& client, std::string_view model,
                                              std::vector<ChatMessage> messages, std::optional<float> temperature,
                                              std::stop_token stop, TokenCallback const& on_token);

} // namespace orvane::ai
