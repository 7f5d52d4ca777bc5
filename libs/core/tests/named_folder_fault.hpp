// What the test headers that replace a C library call for folders of certain names share: whether a test faults any
// folder now and the start of their names, set for as long as a guard lives, and the test of a path's last name
// against it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvane::testing {

// Whether a guard is on: the one thing a replaced call reads until a test turns its fault on. The call may run
// before the program's own start and before the sanitizers are ready (AddressSanitizer makes the folder of its log
// with mkdir before its shadow memory is mapped), so `on` is a flag the loader sets up, read with no instrumentation;
// while it is off the call goes straight to the kernel and touches nothing else.
[[gnu::no_sanitize("address", "undefined")]] inline bool faulting(bool const& on)
{
    return __atomic_load_n(&on, __ATOMIC_ACQUIRE);
}

// Sets `prefix` and turns `on` for as long as it lives; off and empty again after, so every folder is treated as
// asked.
class NamedFolderFault {
public:
    NamedFolderFault(bool& on, std::string& prefix, std::string value) : m_on(on), m_prefix(prefix)
    {
        m_prefix = std::move(value);
        __atomic_store_n(&m_on, true, __ATOMIC_RELEASE);
    }
    NamedFolderFault(NamedFolderFault const&) = delete;
    NamedFolderFault& operator=(NamedFolderFault const&) = delete;
    ~NamedFolderFault()
    {
        __atomic_store_n(&m_on, false, __ATOMIC_RELEASE);
        m_prefix.clear();
    }

private:
    bool& m_on;
    std::string& m_prefix;
};

// Whether the last name of `path` starts with `prefix`; never with an empty one.
[[nodiscard]] inline bool last_name_starts_with(std::string_view path, std::string const& prefix)
{
    auto const slash = path.rfind('/');
    return !prefix.empty() && path.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(prefix);
}

} // namespace orvane::testing
