#include "keyless_secrets.hpp"

#include <array>

namespace orvane::core {

namespace {

using namespace std::string_view_literals;

// The prefixes issuers put before their access keys and personal tokens so that scanners find them: GitHub's, GitLab's,
// Slack's, Google's API keys and the "sk-" of many model services.
constexpr std::array<std::string_view, 15> published_prefixes {
    "ghp_"sv,  "gho_"sv,  "ghu_"sv,  "ghs_"sv,  "ghr_"sv,  "github_pat_"sv, "glpat-"sv, "xoxb-"sv,
    "xoxp-"sv, "xoxa-"sv, "xoxr-"sv, "xoxs-"sv, "xoxe-"sv, "AIza"sv,        "sk-"sv,
};
// The shortest token after a prefix: issuers' tokens are 20 and more; shorter words behind "sk-" are words.
constexpr std::size_t shortest_token = 20;

constexpr std::string_view json_web_token_start = "eyJ"; // '{"' in base64url: every token's header.
constexpr std::size_t shortest_token_part = 2;

constexpr bool is_base64url(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

std::optional<std::size_t> keyless_secret_end(SecretValueReader& line, std::string_view name, std::size_t name_end)
{
    if (name.starts_with(json_web_token_start)) {
        // The name is the header, all base64url; the payload and the signature follow after dots.
        if (name_end >= line.size() || line.at(name_end) != '.')
            return std::nullopt;
        auto const payload_end = line.skip_while(name_end + 1, is_base64url);
        if (payload_end - (name_end + 1) < shortest_token_part || payload_end >= line.size()
            || line.at(payload_end) != '.')
            return std::nullopt;
        return line.skip_while(payload_end + 1, is_base64url);
    }
    for (auto const prefix : published_prefixes) {
        if (name.size() >= prefix.size() + shortest_token && name.starts_with(prefix))
            return name_end;
    }
    return std::nullopt;
}

} // namespace orvane::core
