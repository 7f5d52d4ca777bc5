/*
 * Turns the issues of Error severity into "key: message" texts, keeping their order and
 * duplicates.
 */
#include <orvane/core/property_issue.hpp>

#include <fmt/format.h>

namespace orvane::core {

std::vector<std::string> error_issue_texts(std::vector<PropertyIssue> const& issues)
{
    std::vector<std::string> texts;
    for (auto const& issue : issues) {
        // Other severities leave no entry, so positions in the result need not match those in
        // `issues`.
        if (issue.severity == IssueSeverity::Error)
            texts.push_back(fmt::format("{}: {}", issue.key, issue.message));
    }
    return texts;
}

} // namespace orvane::core
