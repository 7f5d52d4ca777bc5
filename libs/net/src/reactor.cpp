#include "reactor.hpp"

#include "curl_handles.hpp"
#include "transfer.hpp"

#include <orvane/core/error.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace orvane::net {

namespace {

using Clock = std::chrono::steady_clock;

// A reader that falls this far behind pauses its transfer, so a slow disk never fills memory.
constexpr std::size_t body_buffer_limit = 512 * 1024;
// libcurl's receive buffer, one per transfer: larger than its 16 KiB default so big files cross threads in fewer
// pieces, and below malloc's mmap threshold so each new transfer's buffer comes from reused heap memory.
constexpr long receive_buffer_bytes = 64 * 1024;
// What a body buffer can hold at most: the limit, plus one chunk that arrived just below it.
constexpr std::size_t body_buffer_capacity = body_buffer_limit + receive_buffer_bytes;
// libcurl's default keeps 4 idle connections per transfer in the multi handle, so with one transfer per downloading
// thread it closed connections between files and opened new ones; keep enough for every concurrent download.
constexpr long idle_connections_kept = 128;
// HTTP/2 streams on one connection. Not every transfer on one: a connection's send queue holds a large file's bytes
// ahead of the small answers behind them, so a few connections with two streams each keep a small file waiting
// behind one other at most.
constexpr long streams_per_connection = 2;
// Body buffers are kept this long after the last transfer, for the next burst of downloads.
constexpr std::chrono::seconds buffer_keep_time { 10 };
// The longest the engine sleeps between looks at the idle clocks and its queues.
constexpr std::chrono::milliseconds longest_poll { 100 };
// A turn that comes this much later than the engine asked to be woken means the engine itself did not run (the
// process was stopped, the machine starved it); below it is ordinary scheduling.
constexpr std::chrono::milliseconds absence_slack { 1000 };
// A reader is woken for its body once this much has gathered (below `body_buffer_limit`, so it is woken before its
// transfer pauses), or once the first untold byte has waited `announce_delay`; the end of the body always wakes it.
// One wake-up per 64 KiB chunk cost a switch each on both threads.
constexpr std::uint64_t announce_bytes = 256 * 1024;
constexpr std::chrono::milliseconds announce_delay { 20 };

std::optional<std::string> header_value(CURL* easy, char const* name)
{
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return std::nullopt;
    return std::string(header->value);
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    auto const bytes = size * count;
    transfer.last_activity = Clock::now();
    std::string_view const line(data, bytes);
    if (line != "\r\n" && line != "\n")
        return bytes;
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 && status >= 100)
        return bytes; // An interim answer; the final head follows.
    ResponseHead head;
    head.status = static_cast<std::uint16_t>(std::clamp(status, 0L, 999L));
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        head.content_length = static_cast<std::uint64_t>(length);
    head.location = header_value(transfer.easy.get(), "Location");
    head.content_range = header_value(transfer.easy.get(), "Content-Range");
    {
        std::lock_guard const lock(transfer.mutex);
        transfer.head = std::move(head);
    }
    // Told after the turn, together with whatever of the body came with it.
    transfer.head_unannounced = true;
    return bytes;
}

// The connection is up (or reused) and the request is about to go out: from here on the idle limit applies; the
// connect time-out covers what came before.
int on_connected(void* user, char*, char*, int, int)
{
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.connected = true;
    transfer.last_activity = Clock::now();
    transfer.window_start = transfer.last_activity;
    transfer.window_bytes = 0;
    return CURL_PREREQFUNC_OK;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    auto const bytes = size * count;
    transfer.last_activity = Clock::now();
    std::lock_guard const lock(transfer.mutex);
    if (transfer.body.size() >= body_buffer_limit && !transfer.discarding) {
        transfer.paused = true;
        return CURL_WRITEFUNC_PAUSE; // libcurl hands the same bytes again once resumed.
    }
    transfer.window_bytes += bytes;
    if (transfer.discarding)
        return bytes;
    if (transfer.bytes_unannounced == 0)
        transfer.news_since = transfer.last_activity;
    transfer.bytes_unannounced += bytes;
    // Sized once to the most a buffer holds (buffers are pooled, so this happens once per pooled buffer): growing
    // by doubling would copy every byte again and fault in fresh pages per chunk.
    if (auto const needed = transfer.body.size() + bytes; transfer.body.capacity() < needed)
        transfer.body.reserve(std::max(needed, body_buffer_capacity));
    transfer.body.append(data, bytes);
    return bytes;
}

// `changed` is told with `mutex` released: the woken reader would only block on it again. Nothing is lost by
// that, as a condition_variable_any orders the wait and the notification with a lock of its own.
void finish(Transfer& transfer, std::optional<std::string> failure)
{
    {
        std::lock_guard const lock(transfer.mutex);
        transfer.finished = true;
        transfer.failure = std::move(failure);
    }
    transfer.changed.notify_all();
}

std::string failure_text(Transfer const& transfer, CURLcode code)
{
    if (transfer.error_text[0] != '\0')
        return transfer.error_text;
    return curl_easy_strerror(code);
}

} // namespace

struct Reactor::Multi {
    MultiHandle handle;
    SlistHandle connect_to;
    std::map<CURL*, std::shared_ptr<Transfer>> active; // Engine thread only.

    ~Multi()
    {
        for (auto& [easy, transfer] : active) {
            curl_multi_remove_handle(handle.get(), easy);
            finish(*transfer, "the HTTP engine stopped");
        }
    }
};

Result<std::shared_ptr<Reactor>> Reactor::start(ReactorSettings settings)
{
    ensure_curl_initialised();
    auto multi = std::make_unique<Multi>();
    multi->handle.reset(curl_multi_init());
    if (!multi->handle)
        return fail(core::CoreError::http("cannot create the HTTP engine"));
    curl_multi_setopt(multi->handle.get(), CURLMOPT_MAXCONNECTS, idle_connections_kept);
    // A server that speaks HTTP/2 carries the transfers to it as streams of a few connections.
    curl_multi_setopt(multi->handle.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi->handle.get(), CURLMOPT_MAX_CONCURRENT_STREAMS, streams_per_connection);
    for (auto const& entry : settings.connect_to) {
        auto* appended = curl_slist_append(multi->connect_to.get(), entry.c_str());
        if (appended == nullptr)
            return fail(core::CoreError::http("cannot create the HTTP engine"));
        (void)multi->connect_to.release();
        multi->connect_to.reset(appended);
    }
    auto reactor = std::make_shared<Reactor>(Key(), std::move(settings), std::move(multi));
    reactor->m_thread = std::jthread([raw = reactor.get()](std::stop_token const& stop) { raw->run(stop); });
    return reactor;
}

Reactor::Reactor(Key, ReactorSettings settings, std::unique_ptr<Multi> multi)
    : m_settings(std::move(settings))
    , m_buffers(2 * body_buffer_capacity)
    , m_multi(std::move(multi))
{
}

Reactor::~Reactor()
{
    m_thread.request_stop();
    curl_multi_wakeup(m_multi->handle.get());
    if (m_thread.joinable())
        m_thread.join();
}

void Reactor::wake()
{
    if (m_sleeping.load())
        curl_multi_wakeup(m_multi->handle.get());
}

Exchange Reactor::submit(TransferRequest request)
{
    auto transfer = std::make_shared<Transfer>(std::move(request));
    transfer->body = m_buffers.take();
    {
        std::lock_guard const lock(m_mutex);
        m_submitted.push_back(transfer);
    }
    wake();
    return Exchange(shared_from_this(), std::move(transfer));
}

void Reactor::abort(std::shared_ptr<Transfer> transfer)
{
    {
        std::lock_guard const lock(m_mutex);
        m_aborted.push_back(std::move(transfer));
    }
    wake();
}

void Reactor::resume(std::shared_ptr<Transfer> transfer)
{
    {
        std::lock_guard const lock(m_mutex);
        m_resumed.push_back(std::move(transfer));
    }
    wake();
}

namespace {

// Every request is a GET over http(s) with no Accept-Encoding, so digests see the bytes as served, but for the
// account services' requests, which POST a small body with their own headers.
bool configure(CURL* easy, Transfer& transfer, ReactorSettings const& settings, curl_slist* connect_to)
{
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, transfer.request.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS) == CURLE_OK;
    // Waits for a connection being opened to the same host rather than opening another: if it turns out to speak
    // HTTP/2, the transfer becomes one of its streams.
    ok = ok && curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent.c_str()) == CURLE_OK;
    auto connect_timeout = settings.connect_timeout;
    if (transfer.request.limits)
        connect_timeout = std::min(connect_timeout, transfer.request.limits->idle_limit);
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receive_buffer_bytes) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error_text) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (connect_to != nullptr)
        ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to) == CURLE_OK;
    // CAINFO adds to the system's trust: Debian's libcurl still reads its CA folder (CAPATH) beside it.
    if (!settings.extra_ca_file.empty())
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, settings.extra_ca_file.c_str()) == CURLE_OK;
    std::string range;
    if (transfer.request.range_from) {
        range = fmt::format("{}-", *transfer.request.range_from);
        ok = ok && curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str()) == CURLE_OK; // libcurl copies it.
    }
    if (auto const& body = transfer.request.post_body) {
        ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->data()) == CURLE_OK;
    }
    for (auto const& header : transfer.request.headers) {
        auto* const longer = curl_slist_append(transfer.header_list.get(), header.c_str());
        if (longer == nullptr)
            return false;
        (void)transfer.header_list.release();
        transfer.header_list.reset(longer);
    }
    if (transfer.header_list)
        ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_list.get()) == CURLE_OK;
    return ok;
}

} // namespace

void Reactor::run(std::stop_token const& stop)
{
    auto& multi = *m_multi;
    bool const rate_checked = m_settings.min_rate_bytes_per_second > 0 && m_settings.min_rate_window.count() > 0;
    auto const shortest_limit
        = rate_checked ? std::min(m_settings.idle_limit, m_settings.min_rate_window) : m_settings.idle_limit;
    auto const poll_wait = std::clamp(shortest_limit / 4, std::chrono::milliseconds(1), longest_poll);
    // The bytes a window of this length must bring at least.
    auto const window_minimum = [&](std::chrono::milliseconds window) {
        return m_settings.min_rate_bytes_per_second * static_cast<std::uint64_t>(window.count()) / 1000;
    };
    // How long a transfer that fails now had been stalled: silent, or below the minimum rate since its window
    // began. Its budget, if it has one, pays for it.
    auto const spend_stall = [&](Transfer& transfer, Clock::time_point now) {
        auto const& budget = transfer.request.stall_budget;
        if (!budget || !transfer.connected)
            return;
        auto const since = [&](Clock::time_point start) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
        };
        auto stretch = since(transfer.last_activity);
        if (rate_checked && transfer.window_bytes < window_minimum(since(transfer.window_start)))
            stretch = std::max(stretch, since(transfer.window_start));
        budget->remaining_ms -= stretch.count();
    };
    auto remove = [&](CURL* easy, std::optional<std::string> failure) {
        auto found = multi.active.find(easy);
        if (found == multi.active.end())
            return;
        auto transfer = found->second;
        multi.active.erase(found);
        curl_multi_remove_handle(multi.handle.get(), easy);
        transfer->easy.reset();
        finish(*transfer, std::move(failure));
    };

    auto busy_until = Clock::now();
    auto last_look = Clock::now();
    std::chrono::milliseconds asked_to_sleep { 0 };
    while (!stop.stop_requested()) {
        if (!multi.active.empty())
            busy_until = Clock::now();
        else if (Clock::now() - busy_until > buffer_keep_time)
            m_buffers.release_all();
        std::vector<std::shared_ptr<Transfer>> submitted, aborted, resumed;
        {
            std::lock_guard const lock(m_mutex);
            submitted.swap(m_submitted);
            aborted.swap(m_aborted);
            resumed.swap(m_resumed);
        }
        for (auto& transfer : submitted) {
            transfer->easy.reset(curl_easy_init());
            CURL* easy = transfer->easy.get();
            if (easy == nullptr || !configure(easy, *transfer, m_settings, multi.connect_to.get())
                || curl_multi_add_handle(multi.handle.get(), easy) != CURLM_OK) {
                transfer->easy.reset();
                finish(*transfer, "cannot start the request");
                continue;
            }
            transfer->last_activity = Clock::now();
            if (auto const& budget = transfer->request.stall_budget)
                transfer->stall_allowance = std::chrono::milliseconds(std::max<std::int64_t>(budget->remaining_ms, 1));
            multi.active.emplace(easy, std::move(transfer));
        }
        for (auto& transfer : aborted) {
            if (transfer->easy)
                remove(transfer->easy.get(), "the request was aborted");
        }
        for (auto& transfer : resumed) {
            if (transfer->easy) {
                transfer->last_activity = Clock::now();
                curl_easy_pause(transfer->easy.get(), CURLPAUSE_CONT);
            }
        }

        int running = 0;
        curl_multi_perform(multi.handle.get(), &running);
        // A transfer that ended wakes its reader once, for its head, body and end together.
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.handle.get(), &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            auto found = multi.active.find(message->easy_handle);
            if (found == multi.active.end())
                continue;
            auto const code = message->data.result;
            std::optional<std::string> failure;
            if (code != CURLE_OK) {
                failure = failure_text(*found->second, code);
                spend_stall(*found->second, Clock::now());
            }
            remove(message->easy_handle, std::move(failure));
        }

        auto const now = Clock::now();
        // While the engine was away nobody could see whether bytes came: that time is no peer's silence, so the
        // idle and rate clocks skip it rather than fail a transfer whose bytes are only now being read.
        if (auto const away = now - last_look - asked_to_sleep - absence_slack; away > Clock::duration::zero()) {
            for (auto& [easy, transfer] : multi.active) {
                transfer->last_activity = std::min(now, transfer->last_activity + away);
                transfer->window_start = std::min(now, transfer->window_start + away);
            }
        }
        last_look = now;
        auto wait = poll_wait;
        for (auto& [easy, transfer] : multi.active) {
            bool const due = transfer->head_unannounced || transfer->bytes_unannounced >= announce_bytes
                || (transfer->bytes_unannounced > 0 && now - transfer->news_since >= announce_delay);
            if (!due) {
                if (transfer->bytes_unannounced > 0)
                    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                              transfer->news_since + announce_delay - now));
                continue;
            }
            transfer->head_unannounced = false;
            transfer->bytes_unannounced = 0;
            transfer->changed.notify_all(); // What it announces was stored under the lock already.
        }
        std::vector<std::pair<CURL*, std::string>> stalled;
        for (auto& [easy, transfer] : multi.active) {
            auto const& limits = transfer->request.limits;
            if (limits && now >= limits->deadline) {
                stalled.emplace_back(easy, fmt::format("no complete answer within {} ms", limits->attempt_limit.count()));
                continue;
            }
            bool paused = false;
            {
                std::lock_guard const lock(transfer->mutex);
                paused = transfer->paused;
            }
            if (!transfer->connected)
                continue;
            if (paused) {
                // Waiting for its reader is neither silence nor slowness: both clocks start again once it runs.
                transfer->last_activity = now;
                transfer->window_start = now;
                transfer->window_bytes = 0;
                continue;
            }
            auto const idle_limit = std::min(limits ? limits->idle_limit : m_settings.idle_limit, transfer->stall_allowance);
            auto const window = std::min(m_settings.min_rate_window, transfer->stall_allowance);
            if (now - transfer->last_activity > idle_limit) {
                spend_stall(*transfer, now);
                stalled.emplace_back(easy, fmt::format("no data received for {} ms", idle_limit.count()));
            } else if (rate_checked && now - transfer->window_start >= window) {
                if (transfer->window_bytes < window_minimum(window)) {
                    spend_stall(*transfer, now);
                    stalled.emplace_back(easy, fmt::format("fewer than {} bytes per second received for {} ms",
                                                           m_settings.min_rate_bytes_per_second, window.count()));
                }
                transfer->window_start = now;
                transfer->window_bytes = 0;
            }
        }
        for (auto& [easy, failure] : stalled)
            remove(easy, std::move(failure));

        // Asking to be woken is left to the others while this thread is not asleep: a wake-up sent during a turn
        // would only cut the next sleep short. Whatever they queued before the flag was up is seen here.
        m_sleeping.store(true);
        bool queued_meanwhile = false;
        {
            std::lock_guard const lock(m_mutex);
            queued_meanwhile = !m_submitted.empty() || !m_aborted.empty() || !m_resumed.empty();
        }
        asked_to_sleep = std::chrono::milliseconds(0);
        if (!queued_meanwhile) {
            auto const timeout = std::max(wait, std::chrono::milliseconds(1));
            asked_to_sleep = timeout;
            curl_multi_poll(multi.handle.get(), nullptr, 0, static_cast<int>(timeout.count()), nullptr);
        }
        m_sleeping.store(false);
    }
}

} // namespace orvane::net
