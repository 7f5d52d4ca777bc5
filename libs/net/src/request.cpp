/*
 * Opens GET transfers on the client's shared reactor and walks redirects itself, so that every
 * address passes the source check and the plain-http rule before anything is sent to it. A URL is
 * vetted by `download_request`, then `open_response` submits one transfer per hop and asks
 * `follow` for the next address until a final head arrives. When an attempt fails, `is_retryable`
 * sorts the error and `pause_before_retry` waits; the retry loop itself belongs to the caller.
 */
#include "request.hpp"

#include "engine.hpp"
#include "url_resolve.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>

namespace orvane::net {

namespace {

bool is_followed_redirect(std::uint16_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Plain http carries no integrity: only test fakes and the local model server on loopback may use it.
bool plain_http_refused(Url const& url)
{
    return url.scheme == "http" && !is_loopback_host(url.host);
}

core::CoreError transport_failure(Url const& url, std::string_view text)
{
    return core::CoreError::http(fmt::format("{}: {}", url.text, text));
}

// A redirect the rules refuse is refused again on every attempt: it is final, not retried.
core::CoreError refused_redirect(Url const& url, std::string_view text)
{
    return core::CoreError::invalid_input(fmt::format("{}: {}", url.text, text));
}

// The next address of a redirect, or the transport failure that ends the request.
Result<Url> follow(HttpClient const& client, Url const& first, Url const& current, std::string_view location,
                   int visited)
{
    // Resolved against the hop that answered, not the first URL, so a relative location stays on
    // the host that sent it. Every refusal in this function is InvalidInput, which `is_retryable`
    // turns down.
    auto next = resolve_url(current, location);
    if (!next)
        return fail(refused_redirect(first, fmt::format("invalid redirect location \"{}\"", location)));
    // `visited` counts addresses already requested, starting at 1. With a source check the tenth
    // address may not redirect again, so nine redirects pass; without one the limit is eleven
    // addresses and ten redirects. The limit is tested first, so the check is not called for a hop
    // that is over it.
    if (auto const& check = client.source_check()) {
        if (visited >= max_visited_addresses_with_check || !check(*next))
            return fail(refused_redirect(
                first, "download redirect is outside the allowed sources or exceeds the redirect limit"));
    } else if (visited >= max_visited_addresses) {
        return fail(refused_redirect(first, fmt::format("too many redirects (more than {})",
                                                        max_visited_addresses - 1)));
    }
    if (plain_http_refused(*next))
        return fail(refused_redirect(
            first, fmt::format("redirect to {} refused: plain http is accepted only for loopback addresses",
                               next->text)));
    return next;
}

} // namespace

Result<Url> download_request(HttpClient const& client, std::string_view url)
{
    auto parsed = ORVANE_TRY(parse_url(url));
    if (auto const& check = client.source_check(); check && !check(parsed))
        return fail(core::CoreError::invalid_input("download source is not allowed"));
    if (plain_http_refused(parsed))
        return fail(core::CoreError::invalid_input(
            fmt::format("plain http is accepted only for loopback addresses: {}", parsed.text)));
    return parsed;
}

Result<OpenResponse> open_response(HttpClient const& client, Url const& url, std::optional<std::uint64_t> range_from,
                                   std::stop_token const& stop, std::optional<RequestLimits> limits,
                                   std::shared_ptr<StallBudget> stall_budget)
{
    auto& reactor = *client.engine().reactor;
    std::optional<TransferLimits> transfer_limits;
    if (limits)
        transfer_limits = TransferLimits { limits->idle_limit, limits->attempt_limit,
                                           std::chrono::steady_clock::now() + limits->attempt_limit };
    Url current = url;
    for (int visited = 1;; ++visited) {
        auto exchange = reactor.submit(
            { .url = current.text, .range_from = range_from, .limits = transfer_limits, .stall_budget = stall_budget });
        auto head = exchange.head(stop);
        if (!head) {
            // Cancellation passes through unwrapped so callers can tell it from a transport
            // failure, which would be retryable.
            if (head.error().kind() == core::ErrorKind::Cancelled)
                return fail(std::move(head).error());
            // Names the URL the request began with, even when a later hop failed.
            return fail(transport_failure(url, head.error().text()));
        }
        // A redirect status without a location has nowhere to go, so it is handed back as the
        // final answer, as are 300 and 304.
        if (!is_followed_redirect(head->status) || !head->location)
            return OpenResponse { std::move(exchange), std::move(*head) };
        exchange.discard(); // Lets the redirect's body run out so its connection serves the next hop.
        current = ORVANE_TRY(follow(client, url, current, *head->location, visited));
    }
}

bool is_retryable(core::CoreError const& error)
{
    if (error.kind() == core::ErrorKind::Http)
        return true;
    // For example, 429 and 503 are retried while 404 is not; Cancelled and InvalidInput also end
    // here as false.
    return error.kind() == core::ErrorKind::HttpStatus && (error.status() == 429 || error.status() >= 500);
}

bool pause_before_retry(HttpClient const& client, std::string_view url, int attempt, std::chrono::milliseconds wait,
                        core::CoreError const& failure, std::stop_token const& stop)
{
    // Runs on the calling thread before the wait begins, so a slow observer lengthens the pause.
    if (auto const& observer = client.engine().options.on_retry)
        observer(RetryNotice { std::string(url), attempt, wait, failure.message() });
    // The mutex guards no data; the timed wait merely needs a lock to release.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    (void)woken.wait_for(lock, stop, wait, [] { return false; }); // Nothing but `stop` ends it early.
    // Asks the token rather than the wait's result, so a stop that arrives just as the time runs
    // out still returns false.
    return !stop.stop_requested();
}

} // namespace orvane::net
