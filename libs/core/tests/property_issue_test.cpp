#include <orvane/core/property_issue.hpp>

#include <gtest/gtest.h>

using namespace orvane::core;

TEST(ErrorIssueTexts, KeepsErrorsInOrderAndLeavesWarningsOut)
{
    std::vector<PropertyIssue> const issues {
        { "motd", "is long", IssueSeverity::Warning },
        { "server-port", "must be between 1 and 65535", IssueSeverity::Error },
        { "level-name", "must not be empty", IssueSeverity::Error },
    };
    EXPECT_EQ(error_issue_texts(issues),
        (std::vector<std::string> { "server-port: must be between 1 and 65535", "level-name: must not be empty" }));
    EXPECT_TRUE(error_issue_texts({}).empty());
    EXPECT_TRUE(error_issue_texts({ issues[0] }).empty());
}
