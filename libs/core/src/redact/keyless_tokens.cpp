// Tokens whose shape says what they are, with no key before them: JSON web tokens and issuers' prefixed tokens.
#include "rules.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <array>

namespace orvane::core::redact {

namespace {

// An issuer's published prefix and the body after it.
struct IssuerRow {
    std::string_view prefix;
    std::size_t shortest_body;
    std::size_t fixed_length = 0; // A body this long mixing letter cases or digits is random whatever its '-' and '_'.
    bool numbered = false;        // Runs of digits, then more ("xoxb-1234567890-0987654321-abc…").
    bool marked = false;          // Its body holds the issuer's marks besides ('.', '!', '*', '$').
};
// Microsoft's sign-in code ("M.C507_BAY.2.U.<uuid>") and refresh token hold marks.
constexpr std::array<IssuerRow, 17> issuer_rows { {
    { "ghp_", 20, 36 },         { "gho_", 20, 36 },         { "ghu_", 20, 36 },   { "ghs_", 20, 36 },
    { "ghr_", 20, 36 },         { "github_pat_", 20, 82 },  { "glpat-", 20, 20 }, { "xoxb-", 20, 0, true },
    { "xoxp-", 20, 0, true },   { "xoxa-", 20, 0, true },   { "xoxr-", 20, 0, true }, { "xoxs-", 20, 0, true },
    { "xoxe-", 20, 0, true },   { "AIza", 20, 35 },         { "sk-", 20, 48 },    { "M.C5", 40, 0, false, true },
    { "M.R3_", 40, 0, false, true },
} };

// A random body holds a run this long between its '-' and '_' with letters and digits; names' words are shorter.
constexpr std::size_t shortest_random_run = 16;
constexpr std::size_t shortest_numbered_run = 8;
// A web token's header ("eyJhbGciOi…") is longer than this; its payload at least 3 ("{}" is "e30").
constexpr std::size_t shortest_token_header = 10;
constexpr std::size_t shortest_token_payload = 3;

// The dot between a web token's parts, as an address or a JSON string may write it.
constexpr std::array<std::string_view, 6> token_dots { ".", "%2E", "%252E", "&#46;", "&#x2E;", "\\u002e" };

bool is_base64url(char c) { return is_alphanumeric(c) || c == '-' || c == '_'; }

bool is_issuer_byte(char c) { return is_base64url(c) || c == '.' || c == '!' || c == '*' || c == '$'; }

std::size_t dot_length(std::string_view line, std::size_t at)
{
    auto const dot = std::ranges::find_if(token_dots, [&](std::string_view spelled) {
        return equals_ignoring_ascii_case(line.substr(at, spelled.size()), spelled);
    });
    return dot == token_dots.end() ? 0 : dot->size();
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

// Whether `body` holds a run between '-' and '_' of `shortest` bytes or more with letters and digits (or only
// digits).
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

std::size_t issuer_token_length(std::string_view line, std::size_t at, IssuerRow const& row)
{
    auto const body_start = at + row.prefix.size();
    auto body_end = row.marked ? run_end(line, body_start, is_issuer_byte) : run_end(line, body_start, is_base64url);
    while (row.marked && body_end > body_start && line[body_end - 1] == '.') // A sentence's full stop.
        --body_end;
    auto const body = line.substr(body_start, body_end - body_start);
    bool const random = row.marked
        ? mixes_cases_or_digits(body)
        : holds_run(body, shortest_random_run, false) || (row.numbered && holds_run(body, shortest_numbered_run, true))
            || (body.size() == row.fixed_length && mixes_cases_or_digits(body));
    return body.size() >= row.shortest_body && random ? body_end - at : 0;
}

} // namespace

std::size_t keyless_token_length(std::string_view line, std::size_t at)
{
    static constexpr auto first_bytes = [] { // Most long words start otherwise: turned away at once.
        std::array<bool, 256> table {};
        for (auto const& row : issuer_rows)
            table[static_cast<unsigned char>(row.prefix.front())] = true;
        return table;
    }();
    if (line.substr(at, 3) == "eyJ")
        return web_token_length(line, at);
    if (!first_bytes[static_cast<unsigned char>(line[at])])
        return 0;
    for (auto const& row : issuer_rows) {
        if (line[at] == row.prefix.front() && line.substr(at, row.prefix.size()) == row.prefix)
            return issuer_token_length(line, at, row);
    }
    return 0;
}

} // namespace orvane::core::redact
