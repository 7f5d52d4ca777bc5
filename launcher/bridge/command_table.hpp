// Matching an invoked name against the command list: byte for byte, case-sensitive, no trimming. A name is
// first sorted by its length, so a miss costs one length test and a few comparisons, and nothing allocates.
#pragma once

#include "bridge/command_list.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::launcher {

inline constexpr std::size_t command_count = command_list.size();

namespace detail {

consteval std::size_t name_length(bool longest)
{
    auto length = command_list[0].name.size();
    for (auto const& command : command_list)
        length = longest ? std::max(length, command.name.size()) : std::min(length, command.name.size());
    return length;
}

inline constexpr std::size_t shortest_command = name_length(false);
inline constexpr std::size_t longest_command = name_length(true);

// Indices into command_list ordered by name length, and where each length's group begins in that order.
struct LengthIndex {
    std::array<std::size_t, command_count> order {};
    std::array<std::size_t, longest_command + 2> group_start {};
};

consteval LengthIndex build_length_index()
{
    LengthIndex index;
    std::size_t next = 0;
    for (std::size_t length = 0; length <= longest_command; ++length) {
        index.group_start[length] = next;
        for (std::size_t i = 0; i < command_count; ++i) {
            if (command_list[i].name.size() == length)
                index.order[next++] = i;
        }
    }
    index.group_start[longest_command + 1] = next;
    return index;
}

inline constexpr LengthIndex length_index = build_length_index();

consteval bool names_are_unique()
{
    for (std::size_t i = 0; i < command_count; ++i) {
        for (std::size_t j = i + 1; j < command_count; ++j) {
            if (command_list[i].name == command_list[j].name)
                return false;
        }
    }
    return true;
}
static_assert(names_are_unique(), "command_names.json lists a name twice");

} // namespace detail

// The command's index in command_list, or nullopt when no command has exactly this name. Pure; any thread.
[[nodiscard]] constexpr std::optional<std::size_t> find_command(std::string_view name)
{
    if (name.size() < detail::shortest_command || name.size() > detail::longest_command)
        return std::nullopt;
    auto const& index = detail::length_index;
    for (auto at = index.group_start[name.size()]; at < index.group_start[name.size() + 1]; ++at) {
        if (command_list[index.order[at]].name == name)
            return index.order[at];
    }
    return std::nullopt;
}

} // namespace orvane::launcher
