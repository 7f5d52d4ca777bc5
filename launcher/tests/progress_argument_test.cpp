#include "app/progress_argument.hpp"

#include <gtest/gtest.h>

namespace orvane::launcher {
namespace {

TEST(WithProgressArgument, AddsTheChannelOnlyWhereTheCommandCanReadIt)
{
    struct Case {
        std::string_view arguments;
        std::string_view expected;
    };
    for (auto [arguments, expected] : {
             Case { R"({"channel":"stable","version":"1.2.0"})",
                    R"({"channel":"stable","version":"1.2.0","progress":7})" },
             Case { "{}", R"({"progress":7})" },
             // The page may not pick the channel: its own value stays and the argument check answers it.
             Case { R"({"progress":3})", R"({"progress":3})" },
             Case { "[1,2]", "[1,2]" },
             Case { "not json", "not json" },
         }) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(with_progress_argument(arguments, ProgressChannel { 7 }), expected);
    }
}

} // namespace
} // namespace orvane::launcher
