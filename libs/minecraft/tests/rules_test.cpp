/*
 * Checks how a list of allow and disallow rules is decided for a described machine. Small builders
 * make rules and environments, and rules_allow is run over a table of them. An empty list allows;
 * otherwise the last rule that applies decides, and when none applies the answer is no. The final
 * test checks the environment read from the real machine.
 */
#include <orvane/minecraft/rules.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane::minecraft;

namespace {

RuleEnvironment windows()
{
    return { "windows", "10.0.22631.4602", "x86_64", {} };
}

RuleEnvironment linux_machine()
{
    return { "linux", "6.1.0-18-amd64", "x86_64", {} };
}

// Each part left out is a condition not set, so a rule may name only a version pattern or only an
// architecture.
Rule os_rule(std::string action, std::optional<std::string> name, std::optional<std::string> version = {},
             std::optional<std::string> arch = {})
{
    return { std::move(action), OsRule { std::move(name), std::move(version), std::move(arch) }, std::nullopt };
}

// The rule applies when the environment's value for the feature equals the given one; a feature
// the environment lacks counts as false.
Rule feature_rule(std::string action, std::string feature, bool value)
{
    return { std::move(action), std::nullopt, std::map<std::string, bool, std::less<>> { { std::move(feature), value } } };
}

// With neither an OS nor a feature condition the rule applies on every machine.
Rule plain(std::string action)
{
    return { std::move(action), std::nullopt, std::nullopt };
}

TEST(RulesAllow, LastApplicableRuleDecides)
{
    struct Case {
        char const* name;
        std::vector<Rule> rules;
        RuleEnvironment environment;
        bool allowed;
    };
    // The pattern 22631 is found in the middle of 10.0.22631.4602, while ^6\.1 fails at its start.
    // Architectures are compared whole: x86 does not match x86_64. In "later disallow wins" both
    // rules apply and the second decides; on Linux the same pair is allowed, because the second no
    // longer applies.
    std::vector<Case> const cases {
        { "empty list", {}, windows(), true },
        { "only another os", { os_rule("allow", "osx") }, windows(), false },
        { "later disallow wins", { plain("allow"), os_rule("disallow", "windows") }, windows(), false },
        { "inapplicable disallow", { os_rule("disallow", "osx"), plain("allow") }, windows(), true },
        { "windows rule on linux", { plain("allow"), os_rule("disallow", "windows") }, linux_machine(), true },
        { "linux's own word", { os_rule("allow", "linux") }, linux_machine(), true },
        { "os name is case-sensitive", { os_rule("allow", "Windows") }, windows(), false },
        { "version pattern matches", { os_rule("allow", "windows", "^10\\.") }, windows(), true },
        { "version pattern misses", { os_rule("allow", "windows", "^6\\.1") }, windows(), false },
        { "version is searched, not anchored", { os_rule("allow", std::nullopt, "22631") }, windows(), true },
        // An uncompilable pattern leaves its rule inert instead of failing the whole document.
        { "uncompilable pattern", { plain("allow"), os_rule("disallow", std::nullopt, "([") }, windows(), true },
        { "32-bit arch", { os_rule("allow", std::nullopt, std::nullopt, "x86") }, windows(), false },
        { "missing feature wanted true", { feature_rule("allow", "is_demo_user", true) }, windows(), false },
        { "missing feature wanted false", { feature_rule("allow", "is_demo_user", false) }, windows(), true },
        { "action is case-sensitive", { plain("Allow") }, windows(), false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules_allow(c.rules, c.environment), c.allowed);
    }
}

TEST(RulesAllow, FeaturesOfTheEnvironmentCount)
{
    auto environment = windows();
    environment.features["has_custom_resolution"] = true;
    // The same environment is asked both ways, so a feature that is set must match a wanted true
    // and fail a wanted false.
    EXPECT_TRUE(rules_allow({ feature_rule("allow", "has_custom_resolution", true) }, environment));
    EXPECT_FALSE(rules_allow({ feature_rule("allow", "has_custom_resolution", false) }, environment));
}

TEST(LaunchRuleEnvironment, DescribesThisLinuxMachine)
{
    // The expected name is fixed, so this test passes only on Linux. The features start empty,
    // which makes rules that want one set to true not apply.
    auto const environment = launch_rule_environment();
    EXPECT_EQ(environment.os_name, "linux");
    EXPECT_FALSE(environment.arch.empty());
    EXPECT_TRUE(environment.features.empty());
}

} // namespace
