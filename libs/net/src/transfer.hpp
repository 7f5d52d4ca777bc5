// The state one transfer shares between the engine's thread and the thread that asked for it.
#pragma once

#include "curl_handles.hpp"
#include "exchange.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace orvane::net {

struct Transfer {
    explicit Transfer(TransferRequest request_) : request(std::move(request_)) { }

    TransferRequest const request;

    // Touched only on the engine's thread.
    EasyHandle easy;
    SlistHandle header_list; // The request's extra headers; libcurl reads them until the transfer ends.
    char error_text[CURL_ERROR_SIZE] {};
    bool connected = false;   // Until then the connect time-out applies, not the idle limit.
    // What the reader has not been told of yet: the head, or body bytes since `news_since`. The engine tells it
    // after a turn, once enough has gathered or it has waited long enough, so a reader wakes once per batch.
    bool head_unannounced = false;
    std::uint64_t bytes_unannounced = 0;
    std::chrono::steady_clock::time_point news_since;
    std::chrono::steady_clock::time_point last_activity;
    // The bytes received since `window_start`, measured against the minimum rate once a window has passed.
    std::chrono::steady_clock::time_point window_start;
    std::uint64_t window_bytes = 0;
    // What is left of the request's stall budget when it started: its idle limit and rate windows are no longer.
    std::chrono::milliseconds stall_allowance = std::chrono::milliseconds::max();

    // Guarded by `mutex`; `changed` is signalled whenever one of them changes.
    std::mutex mutex;
    std::condition_variable_any changed;
    std::optional<ResponseHead> head;
    std::string body;         // Arrived and not yet taken by the reader.
    bool paused = false;      // The engine refused a chunk because `body` was full; the reader resumes it.
    bool discarding = false;  // The reader wants no more of the body.
    bool finished = false;
    std::optional<std::string> failure; // Why it ended, when it did not end well.
};

} // namespace orvane::net
