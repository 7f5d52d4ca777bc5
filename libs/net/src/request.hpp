// The steps every GET of the client shares: checking the address, following redirects hop by hop, and the pauses
// between attempts.
#pragma once

#include "reactor.hpp"

#include <orvane/core/error.hpp>
#include <orvane/net/http_client.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

namespace orvane::net {

// At most this many addresses are visited per request: the first one and the redirects.
constexpr int max_visited_addresses = 11;
constexpr int max_visited_addresses_with_check = 10;

// Parses `url` and puts it to the client's rules. InvalidInput "invalid download URL", "download source is not
// allowed", or "plain http is accepted only for loopback addresses: {url}". Pure; any thread.
[[nodiscard]] Result<Url> download_request(HttpClient const& client, std::string_view url);

struct OpenResponse {
    Exchange exchange;
    ResponseHead head; // Never a redirect that was followed.
};

// Per-request clocks of `open_response`; the deadline is counted once, so the redirects share it.
struct RequestLimits {
    std::chrono::milliseconds idle_limit;
    std::chrono::milliseconds attempt_limit;
};

// Sends a GET (with "Range: bytes={range_from}-" when given) and follows redirects, checking every hop. Http
// "{url}: {text}" for a transport failure; InvalidInput "{url}: {text}" for a refused redirect (never retried);
// Cancelled on `stop`. Blocks until the final head. With `limits`, the transfer (its body included) ends once it
// is silent for the idle limit or the attempt limit has passed since this call. With `stall_budget`, every hop
// spends from it and is held to what is left (StallBudget).
[[nodiscard]] Result<OpenResponse> open_response(HttpClient const& client, Url const& url,
                                                 std::optional<std::uint64_t> range_from,
                                                 std::stop_token const& stop,
                                                 std::optional<RequestLimits> limits = std::nullopt,
                                                 std::shared_ptr<StallBudget> stall_budget = {});

// Transport failures and 429 and 5xx answers may pass when asked again.
[[nodiscard]] bool is_retryable(core::CoreError const& error);

// Tells the client's retry observer, then waits `wait` unless `stop` comes first. False when stopped.
[[nodiscard]] bool pause_before_retry(HttpClient const& client, std::string_view url, int attempt,
                                      std::chrono::milliseconds wait, core::CoreError const& failure,
                                      std::stop_token const& stop);

} // namespace orvane::net
