// <regex> for our files: include this instead. GCC 12 with the sanitizers on warns that the regex compiler's
// std::function "may be used uninitialized" where it moves an automaton state, a false positive inside the standard
// library that -Werror made an error. The warning is off for that header's code only, and stays on for ours.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
