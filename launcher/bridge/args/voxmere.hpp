// Argument records of the voxel-game page's commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"
#include "bridge/records/garden.hpp"


#include <cstdint>

namespace orvane::launcher::args {

// All three keys are required; the zeros are only values before reading. The coordinates are
// unsigned 64-bit numbers, and the record sets no upper bound of its own on them.
struct VoxmereEdit {
    std::uint64_t x = 0;
    std::uint64_t z = 0;
    Edit edit;
};

struct VoxmereGames { };

struct VoxmereLoad { };

// Tarrow never stands in for a missing `edition`: the member is not optional, so leaving the key
// out is refused.
struct VoxmerePlay {
    Edition edition = Edition::Tarrow;
};

} // namespace orvane::launcher::args

namespace orvane::launcher {

template <>
struct CommandArguments<args::VoxmereEdit> {
    static constexpr auto command = command_names::voxmere_edit;
    // Read in this order, so a fault in `x` is reported before one in `z` or `edit`.
    static constexpr auto keys = std::tuple {
        argument("x", &args::VoxmereEdit::x),
        argument("z", &args::VoxmereEdit::z),
        argument("edit", &args::VoxmereEdit::edit),
    };
};

template <>
struct CommandArguments<args::VoxmereGames> {
    static constexpr auto command = command_names::voxmere_games;
    static constexpr auto keys = std::tuple {};
};

template <>
struct CommandArguments<args::VoxmereLoad> {
    static constexpr auto command = command_names::voxmere_load;
    static constexpr auto keys = std::tuple {};
};

template <>
struct CommandArguments<args::VoxmerePlay> {
    static constexpr auto command = command_names::voxmere_play;
    static constexpr auto keys = std::tuple {
        argument("edition", &args::VoxmerePlay::edition),
    };
};

} // namespace orvane::launcher
