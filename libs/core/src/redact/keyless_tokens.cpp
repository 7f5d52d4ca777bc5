// Tokens whose shape says what they are, with no key before them: JSON web tokens and issuers' prefixed tokens.
#include "rules.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>

namespace orvane::core::redact {

namespace {

// A random body holds a run this long between its '-' and '_' with letters and digits; names' words are shorter.
constexpr std::size_t shortest_random_run = 16;
constexpr std::size_t shortest_numbered_run = 8;
// A web token's header ("eyJhbGciOi…") is longer than this; its payload at least 3 ("{}" is "e30").
constexpr std::size_t shortest_token_header = 10;
constexpr std::size_t shortest_token_payload = 3;

bool is_base64url(char c) { return is_alphanumeric(c) || c == '-' || c == '_'; }

std::size_t dot_length(std::string_view line, std::size_t at)
{
    auto const dot = std::ranges::find_if(rows::token_dots, [&](std::string_view spelled) {
        return equals_ignoring_ascii_case(line.substr(at, spelled.size()), spelled);
    });
    return dot == rows::token_dots.end() ? 0 : dot->size();
}

// A JSON web token: "eyJ…" header, a dot, its payload, and a signature after a dot, if any.
std::size_t web_token_length(std::string_view line, std::size_t at)
{
    auto const header_end = run_end(line, at, is_base64url);
    auto const first_dot = header_end - at > shortest_token_header ? dot_length(line, header_end) : 0;
    auto const payload = header_end + first_dot;
    auto end = first_dot == 0 ? payload : run_end(line, payload, is_base64url);
    if (end - payload < shortest_token_payload)
        return 0;
    if (auto const second_dot = dot_length(line, end); second_dot > 0)
        end = run_end(line, end + second_dot, is_base64url);
    return end - at;
}

// Whether `body` holds a run between '-' and '_' of `shortest` bytes or more with letters and digits (or only digits).
bool holds_run(std::string_view body, std::size_t shortest, bool digits_only)
{
    for (std::size_t begin = 0; begin < body.size();) {
        auto const end = std::min(body.find_first_of("-_", begin), body.size());
        auto const run = body.substr(begin, end - begin);
        bool const letter = std::ranges::any_of(run, is_ascii_letter);
        if (run.size() >= shortest && (digits_only ? !letter : letter && std::ranges::any_of(run, is_ascii_digit)))
            return true;
        begin = end + 1;
    }
    return false;
}

bool mixes_cases_or_digits(std::string_view body)
{
    auto const holds = [body](char first, char last) {
        return std::ranges::any_of(body, [=](char c) { return c >= first && c <= last; });
    };
    return int { holds('a', 'z') } + int { holds('A', 'Z') } + int { holds('0', '9') } >= 2;
}

std::size_t issuer_token_length(std::string_view line, std::size_t at, rows::Issuer const& row)
{
    auto const body_start = at + row.prefix.size();
    auto body_end = run_end(line, body_start, [&row](char c) { return is_base64url(c) || is_any_of(c, row.marks); });
    while (body_end > body_start && line[body_end - 1] == '.') // A sentence's full stop.
        --body_end;
    auto const body = line.substr(body_start, body_end - body_start);
    // A run with letters and digits mixes them: a marked body's mix alone tells it.
    bool const random = ((body.size() == row.fixed_length || !row.marks.empty()) && mixes_cases_or_digits(body))
        || holds_run(body, shortest_random_run, false) || (row.numbered && holds_run(body, shortest_numbered_run, true));
    return body.size() >= row.shortest_body && random ? body_end - at : 0;
}

} // namespace

std::size_t keyless_token_length(std::string_view line, std::size_t at)
{
    if (line.substr(at, 3) == "eyJ")
        return web_token_length(line, at);
    if (!rows::issuers_first_bytes[static_cast<unsigned char>(line[at])])
        return 0;
    auto const issuer = std::ranges::find_if(rows::issuers, [&](rows::Issuer const& row) {
        return line[at] == row.prefix.front() && line.substr(at, row.prefix.size()) == row.prefix;
    });
    return issuer == rows::issuers.end() ? 0 : issuer_token_length(line, at, *issuer);
}

} // namespace orvane::core::redact
