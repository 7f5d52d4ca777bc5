/*
 * Decides whether a list of allow and disallow rules admits something on this machine. rules_allow
 * goes through the rules in order and asks rule_applies about each, which needs both the system
 * part and the feature part to fit; a part that is absent fits.
 */
#include <orvane/core/std_regex.hpp>
#include <orvane/minecraft/rules.hpp>

#include <sys/utsname.h>

namespace orvane::minecraft {

namespace {

// std::regex reports a pattern it cannot compile, and a search it gives up on, by throwing; both leave the rule
// inert rather than failing the whole document.
bool version_matches(std::string const& pattern, std::string const& os_version)
{
    try {
        // A search, not a full match: the pattern may fit anywhere in the version unless it
        // carries its own anchors.
        return std::regex_search(os_version, std::regex(pattern, std::regex::ECMAScript));
    } catch (std::regex_error const&) {
        return false;
    }
}

bool os_applies(OsRule const& os, RuleEnvironment const& environment)
{
    if (os.name && *os.name != environment.os_name)
        return false;
    if (os.arch && *os.arch != environment.arch)
        return false;
    return !os.version || version_matches(*os.version, environment.os_version);
}

bool features_apply(std::map<std::string, bool, std::less<>> const& wanted, RuleEnvironment const& environment)
{
    for (auto const& [name, value] : wanted) {
        auto const found = environment.features.find(name);
        // A feature the environment does not list counts as false, so a rule that wants it false
        // still applies.
        bool const actual = found != environment.features.end() && found->second;
        if (actual != value)
            return false;
    }
    return true;
}

bool rule_applies(Rule const& rule, RuleEnvironment const& environment)
{
    if (rule.os && !os_applies(*rule.os, environment))
        return false;
    return !rule.features || features_apply(*rule.features, environment);
}

} // namespace

RuleEnvironment launch_rule_environment()
{
    RuleEnvironment environment { "linux", {}, {}, {} };
    struct utsname names {};
    // If uname fails, the version and architecture stay empty, and a rule that asks for a
    // particular architecture then does not apply.
    if (::uname(&names) == 0) {
        environment.os_version = names.release;
        environment.arch = names.machine;
    }
    return environment;
}

bool rules_allow(std::vector<Rule> const& rules, RuleEnvironment const& environment)
{
    if (rules.empty())
        return true;
    // The last rule that applies decides: an allow for everything followed by a disallow for "osx"
    // leaves "linux" allowed. A non-empty list where none applies denies, and so does an action
    // other than "allow".
    bool allowed = false;
    for (auto const& rule : rules) {
        if (rule_applies(rule, environment))
            allowed = rule.action == "allow";
    }
    return allowed;
}

} // namespace orvane::minecraft
