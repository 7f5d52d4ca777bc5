/*
 * Plays scripted answers of a model server over loopback HTTP. start() registers the routes, binds
 * a port and starts the listener thread; a chat request records its body, takes a copy of the next
 * ChatScript and streams it through State::stream(), which may stop in State::hold(). The test and
 * the handler threads share State under one mutex, and its condition variable signals holds,
 * releases, a lost client and the stop. A test waits for the hold before it calls release(), since
 * a release made earlier has no effect on it.
 */
#include <orvane/fakes/model_server.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/json.hpp>

#include <fmt/format.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvane::fakes {

std::string token_line(std::string_view text)
{
    std::string line = R"({"model":"fake","message":{"role":"assistant","content":)";
    // The literals around this call have no quotes for the content, so append_quoted has to write
    // them. For "Hel" the line holds "content":"Hel".
    json::append_quoted(line, text);
    line += R"(},"done":false})";
    line += '\n';
    return line;
}

std::string done_line()
{
    return "{\"model\":\"fake\",\"message\":{\"role\":\"assistant\",\"content\":\"\"},\"done\":true}\n";
}

// Adds no closing line. Unless the caller puts done_line() last, the body ends properly but
// without a "done":true.
ChatScript ChatScript::lines(std::vector<std::string> pieces)
{
    ChatScript script;
    script.pieces = std::move(pieces);
    return script;
}

// The mutex guards the members from tags_status down. `server` and `port` are set before the fake
// is handed out, so endpoint() reads the port without locking.
struct FakeModelServer::State {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::uint16_t port = 0;
    std::atomic<bool> listener_ended { false };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::uint16_t tags_status = 200;
    std::string tags_body = R"({"models":[]})";
    // Must not become empty, because the chat handler indexes with size() - 1; script_chat()
    // ignores an empty list for this reason.
    std::vector<ChatScript> scripts { ChatScript::lines({ done_line() }) };
    std::size_t chats_answered = 0;
    std::vector<std::string> chat_bodies;
    std::string user_agent;
    std::size_t holds_reached = 0;
    std::uint64_t releases = 0;
    bool client_gone = false;
    bool stopping = false;

    // Writes the script's body; false ends the connection without a proper end of the body.
    bool stream(ChatScript const& script, httplib::DataSink& sink)
    {
        for (std::size_t index = 0; index < script.pieces.size(); ++index) {
            // An unset hold_before equals no index, so such a script runs through without a pause.
            if (script.hold_before == index && !hold(script, sink))
                return false;
            auto const& piece = script.pieces[index];
            if (!sink.write(piece.data(), piece.size()))
                return false;
        }
        // A hold_before equal to the number of pieces pauses after the last piece and before the
        // body ends: with two pieces, that is 2.
        if (script.hold_before == script.pieces.size() && !hold(script, sink))
            return false;
        if (script.drop_at_end)
            return false;
        // The whole script is written in one provider call. done() ends the chunked body and keeps
        // httplib from calling the provider again and repeating the pieces.
        sink.done();
        return true;
    }

    // Returns true when the stream may go on. With probe_after_hold it does not return true at
    // all: it writes until a write fails or the fake stops, so the pieces after the hold are not
    // sent.
    bool hold(ChatScript const& script, httplib::DataSink& sink)
    {
        {
            std::unique_lock lock(mutex);
            // Taken under the lock that also counts the hold, so a release that follows
            // wait_for_hold() is seen as a change.
            auto const seen = releases;
            ++holds_reached;
            changed.notify_all();
            changed.wait(lock, [&] { return releases != seen || stopping; });
            if (stopping)
                return false;
        }
        if (!script.probe_after_hold)
            return true;
        while (true) {
            {
                std::lock_guard lock(mutex);
                // Checked in each round, since a client that keeps reading would otherwise hold
                // this thread, and with it the destructor's join, forever.
                if (stopping)
                    return false;
            }
            // One write is not enough: a write to a connection the peer has just closed can still
            // succeed. The mutex is not held here, so a slow write does not block the test's
            // calls.
            if (!sink.write("\n", 1)) {
                std::lock_guard lock(mutex);
                client_gone = true;
                changed.notify_all();
                return false;
            }
            std::this_thread::yield();
        }
    }
};

FakeModelServer::FakeModelServer(std::unique_ptr<State> state) : m_state(std::move(state)) { }

Result<std::unique_ptr<FakeModelServer>> FakeModelServer::start()
{
    auto state = std::make_unique<State>();
    state->server = std::make_unique<httplib::Server>();
    auto& server = *state->server;
    auto* raw = state.get();
    server.Get("/api/tags", [raw](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard lock(raw->mutex);
        raw->user_agent = request.get_header_value("User-Agent");
        response.status = raw->tags_status;
        response.set_content(raw->tags_body, "application/json");
    });
    // The same fixed card for whatever model is asked about.
    server.Post("/api/show", [](httplib::Request const&, httplib::Response& response) {
        response.set_content(R"({"details":{"family":"llama","parameter_size":"3B"}})", "application/json");
    });
    server.Post("/api/chat", [raw](httplib::Request const& request, httplib::Response& response) {
        ChatScript script;
        {
            std::lock_guard lock(raw->mutex);
            raw->chat_bodies.push_back(request.body);
            raw->user_agent = request.get_header_value("User-Agent");
            // With two scripts the requests get 0, 1, 1 and so on. The copy is needed because the
            // stream runs after the lock is gone, when script_chat() may already have replaced the
            // list.
            script = raw->scripts[std::min(raw->chats_answered, raw->scripts.size() - 1)];
            ++raw->chats_answered;
        }
        response.status = script.status;
        if (!script.location.empty())
            response.set_header("Location", script.location);
        // Other statuses carry no body, so the script's pieces, hold and drop apply to 200 alone.
        if (script.status != 200)
            return;
        // The provider runs after this handler has returned, so it captures the script by value.
        response.set_chunked_content_provider("application/x-ndjson",
                                              [raw, script](std::size_t, httplib::DataSink& sink) {
                                                  return raw->stream(script, sink);
                                              });
    });
    state->port = static_cast<std::uint16_t>(server.bind_to_any_port("127.0.0.1"));
    if (state->port == 0)
        return fail(core::CoreError::other("fake model server: cannot listen on 127.0.0.1"));
    state->thread = std::thread([raw] {
        raw->server->listen_after_bind();
        raw->listener_ended = true;
    });
    // stop() has no effect on a server that is not yet running, so the fake is not handed out
    // before the accept loop has begun. listener_ended ends the wait if listening fails.
    while (!server.is_running() && !state->listener_ended)
        std::this_thread::yield();
    return std::make_unique<FakeModelServer>(std::move(state));
}

// Held and probing streams must see `stopping` before the join, or their threads would keep the
// listener from ending.
FakeModelServer::~FakeModelServer()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->changed.notify_all();
    }
    m_state->server->stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

std::string FakeModelServer::endpoint() const
{
    return fmt::format("http://127.0.0.1:{}", m_state->port);
}

void FakeModelServer::set_tags(std::uint16_t status, std::string body)
{
    std::lock_guard lock(m_state->mutex);
    m_state->tags_status = status;
    m_state->tags_body = std::move(body);
}

// Restarts at the first script. An empty list keeps the current scripts and just rewinds them.
// Recorded bodies and hold counts stay.
void FakeModelServer::script_chat(std::vector<ChatScript> scripts)
{
    std::lock_guard lock(m_state->mutex);
    if (!scripts.empty())
        m_state->scripts = std::move(scripts);
    m_state->chats_answered = 0;
}

std::vector<std::string> FakeModelServer::chat_bodies() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->chat_bodies;
}

std::string FakeModelServer::last_user_agent() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->user_agent;
}

// The count covers the fake's whole life, so the second hold needs 2 even after a release.
void FakeModelServer::wait_for_hold(std::size_t count) const
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return m_state->holds_reached >= count; });
}

void FakeModelServer::release()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->releases;
    m_state->changed.notify_all();
}

// Needs a script with probe_after_hold whose hold has been released; without one this waits
// forever. The flag is not cleared, so later calls return at once.
void FakeModelServer::wait_for_client_gone() const
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return m_state->client_gone; });
}

} // namespace orvane::fakes
