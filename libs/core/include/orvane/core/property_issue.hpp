// A problem found in a server's `server.properties`, and the texts that stop a start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::core {

enum class IssueSeverity : std::uint8_t { Warning, Error };

struct PropertyIssue {
    std::string key;
    std::string message;
    IssueSeverity severity;
};

// "key: message" for every issue of severity Error, in list order; warnings are left out. Pure.
[[nodiscard]] std::vector<std::string> error_issue_texts(std::vector<PropertyIssue> const& issues);

} // namespace orvane::core
