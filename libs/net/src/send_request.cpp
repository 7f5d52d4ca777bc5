/*
 * Sends a single request and gathers its whole answer in memory, up to a fixed size. The URL
 * passes the same rules as a download, the reactor carries the transfer, and the calling thread
 * blocks first for the head and then for each chunk of the body. Redirects are not followed here:
 * a 302 comes back as the answer, so vetting the one address covers everything that is sent.
 */
#include <orvane/net/http_client.hpp>

#include "engine.hpp"
#include "request.hpp"

#include <fmt/format.h>

namespace orvane::net {

namespace {

// The views point at string literals, so they stay valid for the whole run of the program.
std::string_view reason_phrase(std::uint16_t status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
    }
}

Result<std::string> read_answer_body(Exchange& exchange, std::string_view url, std::stop_token const& stop)
{
    std::string body;
    for (;;) {
        // A chunk has three outcomes: an error, an empty optional at the end of the body, or bytes
        // to append. A body with no bytes therefore yields an empty string, not a failure.
        auto chunk = exchange.next_chunk(stop);
        if (!chunk) {
            if (chunk.error().kind() == core::ErrorKind::Cancelled)
                return fail(std::move(chunk).error());
            return fail(core::CoreError::http(fmt::format("{}: {}", url, chunk.error().text())));
        }
        if (!*chunk)
            return body;
        // Tested before appending, so the string never grows past the limit. With 10 bytes of room
        // left, a chunk of 10 is accepted and one of 11 ends the read with an error.
        if (body.size() + (*chunk)->size() > max_answer_bytes) {
            exchange.discard();
            return fail(core::CoreError::http(
                fmt::format("{}: the answer is larger than {} bytes", url, max_answer_bytes)));
        }
        body += **chunk;
    }
}

} // namespace

Result<HttpAnswer> send_request(HttpClient const& client, HttpRequest const& request, std::stop_token stop)
{
    auto const address = ORVANE_TRY(download_request(client, request.url));
    // The values are positional and must keep the order of the fields in `TransferRequest`.
    auto exchange = client.engine().reactor->submit(
        { address.text, std::nullopt, std::nullopt, request.post_body, request.headers });
    auto head = exchange.head(stop);
    if (!head) {
        if (head.error().kind() == core::ErrorKind::Cancelled)
            return fail(std::move(head).error());
        return fail(core::CoreError::http(fmt::format("{}: {}", address.text, head.error().text())));
    }
    auto body = read_answer_body(exchange, address.text, stop);
    // Only cancellation discards the status already received. Other body failures travel inside
    // the answer, so a caller still sees, say, a 500 whose body broke off or was too large.
    if (!body && body.error().kind() == core::ErrorKind::Cancelled)
        return fail(std::move(body).error());
    // The status is not judged: a 404 is a successful result here, and the caller decides what it
    // means.
    return HttpAnswer { head->status, std::move(body) };
}

std::string status_with_reason(std::uint16_t status)
{
    // Gives "404 Not Found" for 404, and "599 <unknown status code>" for 599, which the table does
    // not list.
    return fmt::format("{} {}", status, reason_phrase(status));
}

} // namespace orvane::net
