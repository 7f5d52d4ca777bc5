// The save format of Voxmere Tarrow ("world.json"): the seed, the player's position, the changed blocks and the
// inventory stacks, as one line of JSON. Reading is strict; writing gives the same bytes for the same record.
// Pure; any thread.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/world_storage.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::tarrow {

inline constexpr std::uint8_t save_format_version = 1;
inline constexpr std::size_t max_save_bytes = 8'388'608;
inline constexpr std::size_t max_saved_edits = 2'000'000;
inline constexpr std::size_t max_saved_stacks = 36;

// One changed block: the id now at (x, y, z), 0 where a block was broken. Passed through unchecked.
struct EditRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::uint8_t block = 0;
    friend bool operator==(EditRecord const&, EditRecord const&) = default;
};

// One inventory stack. Saved item ids: 1..10 blocks, 100 Apple, 101 Beef.
struct StackRecord {
    std::uint8_t item = 0;
    std::uint8_t count = 0;
    friend bool operator==(StackRecord const&, StackRecord const&) = default;
};

struct SaveFile {
    std::uint8_t version = save_format_version;
    std::uint32_t seed = 0;
    std::array<float, 3> player {};
    std::vector<EditRecord> edits;
    std::vector<StackRecord> inventory;
    friend bool operator==(SaveFile const&, SaveFile const&) = default;
};

// Where write_save_file sends its text.
using ByteWriter = core::ByteWriter;

// Strict JSON: objects or arrays of the values in field order, unknown keys skipped, repeated and missing keys
// refused. Other with the reader's message and " at line L column C" as its whole text.
[[nodiscard]] Result<SaveFile> parse_save_file(std::string_view bytes);
// One line without white space; player numbers in the shortest text that reads back as the same float. Fails
// only when the writer does.
[[nodiscard]] Status write_save_file(SaveFile const& save, ByteWriter& writer);
// The first rule the save breaks, as the sentence the player reads; nothing for a valid save.
[[nodiscard]] std::optional<std::string_view> validate_save(SaveFile const& save);

} // namespace orvane::tarrow
