/*
 * Answers HTTP or HTTPS requests on a loopback port with scripted replies, including late, slow,
 * held, cut and endless ones. start() binds a port and runs the accept loop on its own thread; a
 * GET or POST then goes through answer(), which takes the path's next Reply and sets up headers
 * and, for a body, a provider that httplib calls piece by piece. Handler threads and the test meet
 * in State, where one mutex and one condition variable serve the scripts, the log, the holds and
 * the stop. A test waits for a hold before releasing it, because an earlier release is not
 * remembered.
 */
#include <orvane/fakes/fake_server.hpp>

#include "test_pki.hpp"

#include <orvane/core/error.hpp>

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace orvane::fakes {

namespace {

// Keep-alive connections hold a thread each; enough for the widest concurrency a test uses.
constexpr int server_threads = 48;

// Changes ASCII letters alone, whatever the locale. The lambda takes unsigned char so that bytes
// above 127 do not become negative values.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return text;
}

// N of "bytes=N-"; nullopt for any other form.
std::optional<std::size_t> range_start(std::string const& header)
{
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit) || !header.ends_with('-'))
        return std::nullopt;
    std::size_t first = 0;
    auto const* begin = header.data() + unit.size();
    auto const* end = header.data() + header.size() - 1;
    auto const [next, error] = std::from_chars(begin, end, first);
    // For "bytes=100-" the digits between begin and end are "100", and the result is 100.
    // "bytes=-" has no digits, "bytes=0-5-" stops at the inner '-', and a number too large for
    // size_t sets error, so each of these gives nullopt.
    if (error != std::errc() || next != end || begin == end)
        return std::nullopt;
    return first;
}

} // namespace

Reply Reply::ok(std::string body)
{
    Reply reply;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::with_status(std::uint16_t status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

Reply Reply::redirect(std::string location, std::uint16_t status)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

// Names are stored in lower case by next_reply(). A missing header and an empty one both come back
// as an empty string.
std::string RecordedRequest::header(std::string const& name) const
{
    auto const found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

// As with header(), a missing parameter cannot be told from an empty one; search the query map
// itself where that matters.
std::string RecordedRequest::parameter(std::string const& name) const
{
    auto const found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

// Lives on the heap at one address from start() until the fake is destroyed, because the route
// handlers, the listener thread and the body providers keep raw pointers to it.
struct FakeServer::State {
    FakeServerOptions options;
    // Stays empty without TLS; the destructor then has nothing to remove, and ca_file() returns an
    // empty path.
    std::filesystem::path folder; // Holds the CA file.
    std::filesystem::path ca_file;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> listener_ended { false };

    mutable std::mutex mutex; // Guards the members below.
    std::condition_variable changed; // Stopping, a reply reaching its hold, or the holds released.
    bool stopping = false;
    std::map<std::string, std::vector<Reply>> scripts;
    // Requests answered so far for a path since its last script() call. It keeps growing past the
    // script's length; next_reply() clamps it.
    std::map<std::string, std::size_t> answered;
    std::vector<RecordedRequest> log;
    std::map<std::string, std::size_t> holds_reached;
    // A generation number rather than a flag: one increment frees the replies held at that moment,
    // and later holds wait for the next one.
    std::uint64_t releases = 0;

    // Atomics, outside the mutex, since they are updated by handlers and by the deleter that runs
    // when a body provider is destroyed.
    std::atomic<int> in_flight { 0 };
    std::atomic<int> max_in_flight { 0 };

    // Waits `duration`; false when the fake is stopping.
    bool pause(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, so a timeout gives false here and pause() true.
        // Holds and releases notify the same variable, but they cannot shorten the pause because
        // the predicate looks at `stopping` alone.
        return !changed.wait_for(lock, duration, [&] { return stopping; });
    }

    // Counts a reply of `path` as held and waits for the next release; false when the fake is stopping.
    bool hold(std::string const& path)
    {
        std::unique_lock lock(mutex);
        ++holds_reached[path];
        // Read under the same lock that counts the hold, so a release made after wait_for_holds()
        // has returned always differs from this value. A release made before this point does not
        // count.
        auto const released_before = releases;
        changed.notify_all();
        changed.wait(lock, [&] { return stopping || releases != released_before; });
        return !stopping;
    }

    // Logs the request before looking for a script, so a request answered 404 shows up in
    // requests() too. The reply is returned as a copy, which lets script() replace the vector
    // while a handler is still sending.
    Reply next_reply(httplib::Request const& request)
    {
        std::lock_guard const lock(mutex);
        RecordedRequest record { request.get_header_value("Host"), request.path, {}, request.method, request.body,
                                 std::chrono::steady_clock::now() };
        for (auto const& [name, value] : request.headers)
            record.headers.emplace(lower(name), value);
        // When a parameter is repeated, the last value wins.
        for (auto const& [name, value] : request.params)
            record.query.insert_or_assign(name, value);
        log.push_back(std::move(record));
        auto const script = scripts.find(request.path);
        if (script == scripts.end() || script->second.empty())
            return Reply::with_status(404);
        auto& index = answered[request.path];
        // The last reply repeats: with a script of two, requests get the replies 0, 1, 1, 1. The
        // empty script was turned away above, so size() - 1 cannot wrap.
        auto const& reply = script->second[std::min(index, script->second.size() - 1)];
        ++index;
        return reply;
    }

    void answer(httplib::Request const& request, httplib::Response& response);
};

void FakeServer::State::answer(httplib::Request const& request, httplib::Response& response)
{
    // Counts the request until both this handler and the body it leaves behind are done.
    auto const peak = in_flight.fetch_add(1) + 1;
    // Raises the maximum without a lock. A failed exchange reloads `seen`, and the loop ends once
    // the maximum is at least this request's peak, so a higher value from another thread is not
    // overwritten.
    for (int seen = max_in_flight.load(); peak > seen && !max_in_flight.compare_exchange_weak(seen, peak);) { }
    // A shared_ptr runs its deleter even for a null pointer, when the last copy goes. A provider
    // that captures a copy therefore keeps the request counted after this handler has returned.
    std::shared_ptr<void> const counted(nullptr, [this](void*) { in_flight.fetch_sub(1); });

    // The fake decides about ranges itself; httplib would otherwise cut every body it is given.
    const_cast<httplib::Request&>(request).ranges.clear();
    auto reply = next_reply(request);
    if (reply.delay.count() > 0 && !pause(reply.delay)) {
        response.status = 503;
        return;
    }
    std::size_t start = 0;
    response.status = reply.status;
    for (auto const& [name, value] : reply.headers)
        response.set_header(name, value);
    if (reply.range == RangeMode::Honour) {
        if (auto const from = range_start(request.get_header_value("Range"))) {
            if (*from >= reply.body.size()) {
                response.status = 416;
                response.set_header("Content-Range", fmt::format("bytes */{}", reply.body.size()));
                return;
            }
            start = *from;
            response.status = 206;
            response.set_header("Content-Range",
                                fmt::format("bytes {}-{}/{}", start, reply.body.size() - 1, reply.body.size()));
        }
    }
    if (reply.endless && !reply.body.empty()) {
        auto provider = [this, reply = std::move(reply), counted, path = request.path](std::size_t offset,
                                                                                       httplib::DataSink& sink) {
            if (reply.hold_after && offset == *reply.hold_after && !hold(path))
                return false;
            // The body repeats without end: with a 3-byte body, offset 7 maps to index 1 and the
            // piece is the 2 bytes left of that round.
            auto const at = offset % reply.body.size();
            auto piece = reply.body.size() - at;
            if (reply.trickle_bytes > 0) {
                piece = std::min(piece, reply.trickle_bytes);
                if (offset > 0 && !pause(reply.trickle_interval))
                    return false;
            }
            if (reply.hold_after && offset < *reply.hold_after)
                piece = std::min(piece, *reply.hold_after - offset);
            return sink.write(reply.body.data() + at, piece); // False once the client has gone.
        };
        response.set_chunked_content_provider("application/octet-stream", std::move(provider));
        return;
    }
    // From here on offsets count from the first byte sent, not from the start of the full body, so
    // after a range request hold_after and cut_after are relative to `start`.
    auto const body = std::make_shared<std::string>(reply.body.substr(start));
    // Status and headers are the whole answer for an empty body; the delay has applied, but holds,
    // cuts and trickling have no effect.
    if (body->empty())
        return;
    // Sent chunked, so the client gets no Content-Length and learns the end from the final chunk
    // that done() writes. A body of 40000 bytes goes out as 16384, 16384 and 7232. This branch
    // does not look at hold_after, cut_after or the trickle settings.
    if (reply.unsized) {
        constexpr std::size_t piece_bytes = 16 * 1024;
        response.set_chunked_content_provider("application/octet-stream",
                                              [body, piece_bytes](std::size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= body->size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  auto const piece = std::min(piece_bytes, body->size() - offset);
                                                  return sink.write(body->data() + offset, piece);
                                              });
        return;
    }
    auto provider = [this, body, reply = std::move(reply), counted, path = request.path](
                        std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // With cut_after 4 and a 10-byte body, the first call writes 4 bytes and the next, at
        // offset 4, fails. The cut is tested before the hold, so when both name the same offset
        // the hold is not reached.
        if (reply.cut_after && offset >= *reply.cut_after)
            return false; // Closes the connection short of Content-Length.
        // Pieces end at the hold, so one call starts exactly there.
        if (reply.hold_after && offset == *reply.hold_after && !hold(path))
            return false;
        auto piece = body->size() - offset;
        // The first piece goes out without a pause; the interval lies between pieces.
        if (reply.trickle_bytes > 0) {
            piece = std::min(piece, reply.trickle_bytes);
            if (offset > 0 && !pause(reply.trickle_interval))
                return false;
        }
        if (reply.cut_after)
            piece = std::min(piece, *reply.cut_after - offset);
        if (reply.hold_after && offset < *reply.hold_after)
            piece = std::min(piece, *reply.hold_after - offset);
        return sink.write(body->data() + offset, piece);
    };
    response.set_content_provider(body->size(), "application/octet-stream", std::move(provider));
}

Result<std::unique_ptr<FakeServer>> FakeServer::start(FakeServerOptions options)
{
    auto state = std::make_unique<State>();
    if (options.transport == Transport::Tls) {
        auto pki = ORVANE_TRY(make_test_pki(options.hosts));
        // mkdtemp replaces the X characters in place, so the string has to be writable and holds
        // the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-fake-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return fail(core::CoreError::other("fake server: cannot make its folder"));
        state->folder = pattern;
        state->ca_file = state->folder / "ca.pem";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a client can be given its path.
        std::ofstream(state->ca_file, std::ios::binary) << pki.ca_pem;
        auto server = std::make_unique<httplib::SSLServer>(pki.server_certificate.get(), pki.server_key.get());
        if (!server->is_valid())
            return fail(core::CoreError::other("fake server: the TLS context cannot be made"));
        state->server = std::move(server);
    } else {
        state->server = std::make_unique<httplib::Server>();
    }
    // Moved only now, because the certificate above is made from options.hosts.
    state->options = std::move(options);
    auto& server = *state->server;
    // httplib takes ownership of the queue returned here and deletes it when its listen loop ends.
    server.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
    server.set_keep_alive_max_count(1000);
    // Stopping waits for idle keep-alive connections to time out; keep that short.
    server.set_keep_alive_timeout(1);
    // A client that stops reading for a while (a starved or stopped test process) is not cut off: only the tests'
    // own limits may end a transfer. A client that is gone still fails the write at once.
    server.set_write_timeout(30);
    // httplib sends HEAD requests to the Get handlers as well. The raw pointer stays valid when
    // the unique_ptr is moved into the FakeServer, since the State itself does not move.
    server.Get(".*", [raw = state.get()](httplib::Request const& request, httplib::Response& response) {
        raw->answer(request, response);
    });
    server.Post(".*", [raw = state.get()](httplib::Request const& request, httplib::Response& response) {
        raw->answer(request, response);
    });
    // Binding happens before the thread starts, so the port is known, and a failure can be
    // returned, while nothing is running yet.
    state->port = server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0)
        return fail(core::CoreError::other("fake server: cannot listen on 127.0.0.1"));
    state->thread = std::thread([raw = state.get()] {
        raw->server->listen_after_bind();
        // Lets the waiting loop below finish if listening ends at once instead of ever becoming
        // ready.
        raw->listener_ended = true;
    });
    // stop() only reaches a server that is running: wait for the accept loop to begin before handing it out.
    while (!server.is_running() && !state->listener_ended)
        std::this_thread::yield();
    return std::make_unique<FakeServer>(std::move(state));
}

FakeServer::FakeServer(std::unique_ptr<State> state) : m_state(std::move(state)) { }

// The order matters. Setting `stopping` and notifying first wakes handlers inside pause() or
// hold(); otherwise the join would wait for threads that nobody releases. The folder goes last,
// once the listener has ended.
FakeServer::~FakeServer()
{
    {
        std::lock_guard const lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->changed.notify_all();
    m_state->server->stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
    if (!m_state->folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_state->folder, ignored);
    }
}

// Starts the path over: the next request gets the first of the new replies. An empty list makes
// the path answer 404. The log and the hold counts are kept.
void FakeServer::script(std::string const& path, std::vector<Reply> replies)
{
    std::lock_guard const lock(m_state->mutex);
    m_state->scripts[path] = std::move(replies);
    m_state->answered.erase(path);
}

std::uint16_t FakeServer::port() const
{
    return static_cast<std::uint16_t>(m_state->port);
}

std::vector<std::string> FakeServer::connect_to() const
{
    auto const default_port = m_state->options.transport == Transport::Tls ? 443 : 80;
    std::vector<std::string> entries;
    for (auto const& host : m_state->options.hosts)
        entries.push_back(fmt::format("{}:{}:127.0.0.1:{}", host, default_port, m_state->port));
    return entries;
}

std::filesystem::path const& FakeServer::ca_file() const
{
    return m_state->ca_file;
}

std::vector<RecordedRequest> FakeServer::requests() const
{
    std::lock_guard const lock(m_state->mutex);
    return m_state->log;
}

std::size_t FakeServer::request_count(std::string const& path) const
{
    std::lock_guard const lock(m_state->mutex);
    return static_cast<std::size_t>(std::count_if(m_state->log.begin(), m_state->log.end(),
                                                  [&](auto const& request) { return request.path == path; }));
}

// Counts holds since the fake started, and neither a release nor a new script resets them: to wait
// for the second hold of a path, pass 2. There is no timeout.
void FakeServer::wait_for_holds(std::string const& path, std::size_t count) const
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] {
        auto const reached = m_state->holds_reached.find(path);
        return reached != m_state->holds_reached.end() && reached->second >= count;
    });
}

// Frees the replies held right now on every path. Call wait_for_holds() first, or a reply that
// reaches its hold later will wait for another release.
void FakeServer::release_holds()
{
    {
        std::lock_guard const lock(m_state->mutex);
        ++m_state->releases;
    }
    m_state->changed.notify_all();
}

int FakeServer::in_flight() const
{
    return m_state->in_flight.load();
}

int FakeServer::max_in_flight() const
{
    return m_state->max_in_flight.load();
}

} // namespace orvane::fakes
