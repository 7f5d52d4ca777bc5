// The requesting thread's side of one transfer: it waits for the answer's head and takes the body in chunks, so
// files are written and hashed on that thread, never on the engine's.
#pragma once

#include <orvane/core/result.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::net {

struct Transfer;

// The status line and the headers the client acts on.
struct ResponseHead {
    std::uint16_t status = 0;
    std::optional<std::uint64_t> content_length;
    std::optional<std::string> location;
    std::optional<std::string> content_range;
};

// Tighter clocks for one request than the engine's own: a metadata answer is small, so a server that stays silent
// (or drips a few bytes for minutes) is given up on long before a large download would be.
struct TransferLimits {
    std::chrono::milliseconds idle_limit;   // No byte for this long, connecting included, ends the transfer.
    std::chrono::milliseconds attempt_limit; // What `deadline` was counted from; named in the failure text.
    std::chrono::steady_clock::time_point deadline; // Shared by every hop of one attempt.
};

// The time one download may still spend stalled, shared by its attempts and spent by the engine: a transfer that
// fails spends the stretch it had been stalled or below the minimum rate, and a later attempt's idle limit and
// rate window are no longer than what is left. So a server that stalls, or trickles and then drops the
// connection, cannot earn a fresh window with every retry.
struct StallBudget {
    explicit StallBudget(std::chrono::milliseconds budget) : remaining_ms(budget.count()) { }
    std::atomic<std::int64_t> remaining_ms;
    [[nodiscard]] bool spent() const { return remaining_ms.load() <= 0; }
    [[nodiscard]] std::chrono::milliseconds remaining() const
    {
        return std::chrono::milliseconds(std::max<std::int64_t>(remaining_ms.load(), 0));
    }
};

struct TransferRequest {
    std::string url;
    std::optional<std::uint64_t> range_from; // Sends "Range: bytes={}-".
    std::optional<TransferLimits> limits; // Absent: the engine's connect time-out and idle limit, no deadline.
    std::shared_ptr<StallBudget> stall_budget; // Absent: every attempt has the engine's own clocks in full.
    std::optional<std::string> post_body; // Makes it a POST of these bytes.
    std::vector<std::string> headers; // "Name: value" lines sent besides the client's own.
};

class Reactor;

// One request in flight, owned by the thread that asked for it. Dropping it before the body has ended aborts the
// transfer (and its connection).
class Exchange {
public:
    Exchange(std::shared_ptr<Reactor> reactor, std::shared_ptr<Transfer> transfer);
    Exchange(Exchange&&) noexcept;
    Exchange& operator=(Exchange&&) noexcept;
    ~Exchange();

    // Waits for the final response head. Http with libcurl's text for a transport failure; Cancelled on `stop`.
    [[nodiscard]] Result<ResponseHead> head(std::stop_token const& stop);
    // Waits for body bytes and hands over all that have arrived, valid until the next call; nullopt at the end of
    // the body. Http with libcurl's text (or the idle limit's) when the transfer fails; Cancelled on `stop`.
    [[nodiscard]] Result<std::optional<std::string_view>> next_chunk(std::stop_token const& stop);
    // Drops the rest of the body: a short one is read out so its connection serves the next request, a long or
    // unannounced one aborts the transfer.
    void discard();

private:
    void release();

    std::shared_ptr<Reactor> m_reactor;
    std::shared_ptr<Transfer> m_transfer;
    std::string m_chunk; // Swapped with the transfer's buffer, so both keep their memory.
};

} // namespace orvane::net
