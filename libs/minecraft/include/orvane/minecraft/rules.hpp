// The one evaluation of version-document rules: which libraries, native archives and conditional launch arguments
// apply on the machine the launcher runs on. The install and the launch both use it.
#pragma once

#include <orvane/minecraft/version.hpp>

#include <map>
#include <string>
#include <vector>

namespace orvane::minecraft {

// What rules are tested against. The launcher builds it from its own machine; tests build other machines (a
// Windows one included) by hand.
struct RuleEnvironment {
    std::string os_name; // The vendor's word: "linux", "windows", "osx".
    std::string os_version; // The kernel release; empty when unknown.
    std::string arch; // "x86_64", "aarch64", ...
    std::map<std::string, bool, std::less<>> features; // Missing features count as false.
    friend bool operator==(RuleEnvironment const&, RuleEnvironment const&) = default;
};

// This machine: "linux", the kernel release and machine name from uname (empty texts when uname fails), no
// features. Asks the kernel each call; any thread.
[[nodiscard]] RuleEnvironment launch_rule_environment();

// An empty list allows. Otherwise the last rule that applies decides ("allow" exactly allows, any other action
// denies), and a list where none applies denies. A rule applies when its os name and arch equal the environment's,
// its os version pattern (ECMAScript) is found in the os version, and each feature it names has that value. A
// pattern that does not compile, or that the regex engine gives up on, makes its rule inert. Pure; any thread.
[[nodiscard]] bool rules_allow(std::vector<Rule> const& rules, RuleEnvironment const& environment);

} // namespace orvane::minecraft
