// What the test headers that replace a C library call for folders of certain names share: the start of those names,
// set for as long as a guard lives, and the test of a path's last name against it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvane::testing {

// Sets `prefix` for as long as it lives; empty again after, so every folder is treated as asked.
class NamedFolderFault {
public:
    NamedFolderFault(std::string& prefix, std::string value) : m_prefix(prefix) { m_prefix = std::move(value); }
    NamedFolderFault(NamedFolderFault const&) = delete;
    NamedFolderFault& operator=(NamedFolderFault const&) = delete;
    ~NamedFolderFault() { m_prefix.clear(); }

private:
    std::string& m_prefix;
};

// Whether the last name of `path` starts with `prefix`; never with an empty one.
[[nodiscard]] inline bool last_name_starts_with(std::string_view path, std::string const& prefix)
{
    auto const slash = path.rfind('/');
    return !prefix.empty() && path.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(prefix);
}

} // namespace orvane::testing
