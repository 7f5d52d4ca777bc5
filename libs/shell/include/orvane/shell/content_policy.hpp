// The page's content-security policy, written the one way the shell sends it in the header of every HTML answer.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct PolicyDirective {
    std::string name; // "default-src"
    std::vector<std::string> sources;
};

// Directives joined by "; ", each as its name followed by its sources, separated by single spaces. Pure.
[[nodiscard]] std::string format_content_policy(std::span<PolicyDirective const> directives);

} // namespace orvane::shell
