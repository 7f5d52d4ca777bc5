/*
 * Converts the grid to and from its JSON save, and wraps the calls that lock the world folder and
 * read or replace the save. Loading runs from bytes through VoxelsRecord to a grid of ids, which
 * is then validated. Saving writes the JSON piece by piece in a form the codecs here read back.
 * Loading and saving take no lock themselves; the caller gets one from lock_world first and holds
 * it.
 */
#include "voxel_save.hpp"

#include <orvane/core/json_codec.hpp>
#include <orvane/core/paths.hpp>

#include <array>
#include <string>

namespace orvane::voxmere {
namespace fs = std::filesystem;
using vx_world::Voxels;

namespace {

// A word's index is its block id in both directions: "moss" reads as 2, and 2 is written as
// "moss". Reordering the words would turn blocks in existing saves into others.
constexpr std::array<std::string_view, 5> block_words { "slate", "sand", "moss", "clay", "bloom" };

// A type of its own, so that the codec below can read words and null where a bare std::uint8_t
// would be read as a number.
struct Cell {
    std::uint8_t id = vx_world::empty_cell;
};

struct VoxelsRecord {
    std::uint8_t version = 0;
    std::vector<Cell> blocks;
};

} // namespace
} // namespace orvane::voxmere

namespace orvane::json {

// Accepts null for an empty cell, a block word, or an object whose single key is the word. Other
// shapes and unknown words are errors, so a damaged cell fails the load instead of turning empty.
template <>
struct Codec<voxmere::Cell> {
    static Parsed<void> read(Value const& v, voxmere::Cell& out)
    {
        using voxmere::block_words;
        auto const word_id = [&](Value const& at, std::string_view word) -> Parsed<std::uint8_t> {
            for (std::size_t i = 0; i < block_words.size(); ++i) {
                if (block_words[i] == word)
                    return static_cast<std::uint8_t>(i);
            }
            return tl::unexpected(unknown_variant(at, word, block_words.data(), block_words.size()));
        };
        if (v.is_null()) {
            out.id = vx_world::empty_cell;
            return ok();
        }
        if (v.is_string()) {
            auto id = word_id(v, v.as_string());
            if (!id)
                return tl::unexpected(std::move(id).error());
            out.id = *id;
            return ok();
        }
        // The tagged form {"sand":null} of a block without content.
        if (v.is_object() && v.members().size() == 1) {
            auto const& member = v.members().front();
            auto id = word_id(v, member.key);
            if (!id)
                return tl::unexpected(std::move(id).error());
            // {"sand":null} passes, while {"sand":1} is refused.
            if (!member.value.is_null())
                return tl::unexpected(invalid_type(member.value, "unit variant"));
            out.id = *id;
            return ok();
        }
        return tl::unexpected(invalid_type(v, "enum GardenBlock"));
    }
};

template <>
struct Codec<voxmere::VoxelsRecord> : RecordCodec<voxmere::VoxelsRecord> {
    static constexpr std::string_view name = "Voxels";
    static constexpr auto fields = std::tuple {
        required("version", &voxmere::VoxelsRecord::version),
        required("blocks", &voxmere::VoxelsRecord::blocks),
    };
};

} // namespace orvane::json

namespace orvane::voxmere {

Result<WorldLock> lock_world()
{
    return core::lock_world_folder(ORVANE_TRY(core::game_data_dir(core::process_environment, "Voxmere")));
}

Result<Voxels> parse_voxels(std::string_view bytes)
{
    auto parsed = json::from_json<VoxelsRecord>(bytes);
    if (!parsed)
        return fail(core::CoreError::other(parsed.error().text()));
    // Carries over the version and the number of cells unchecked; load_voxels validates them
    // afterwards.
    Voxels grid { parsed->version, {} };
    grid.blocks.reserve(parsed->blocks.size());
    for (auto const cell : parsed->blocks)
        grid.blocks.push_back(cell.id);
    return grid;
}

// Writes without spaces: version 1 with a slate cell and an empty one gives
// {"version":1,"blocks":["slate",null]}. The first failed write ends the function with its error.
Status write_voxels(Voxels const& grid, core::ByteWriter& writer)
{
    ORVANE_TRY(writer.write("{"));
    ORVANE_TRY(writer.write("\"version\":" + std::to_string(grid.version)));
    ORVANE_TRY(writer.write(","));
    ORVANE_TRY(writer.write("\"blocks\""));
    ORVANE_TRY(writer.write(":["));
    for (std::size_t i = 0; i < grid.blocks.size(); ++i) {
        if (i > 0)
            ORVANE_TRY(writer.write(","));
        auto const id = grid.blocks[i];
        // An id without a word is written as null and so comes back as an empty cell. A new block
        // therefore needs its word in block_words before it can be saved.
        if (id < block_words.size())
            ORVANE_TRY(writer.write("\"" + std::string(block_words[id]) + "\""));
        else
            ORVANE_TRY(writer.write("null"));
    }
    return writer.write("]}");
}

Result<Voxels> load_voxels(fs::path const& save_path)
{
    auto bytes = ORVANE_TRY(core::read_world_save(save_path, max_voxels_bytes));
    // A read error has already been returned above. No bytes means there is no save yet, so a new
    // garden is generated; it is not written here.
    if (!bytes)
        return vx_world::fill_garden_grid();
    auto grid = ORVANE_TRY(parse_voxels(*bytes));
    if (auto const fault = vx_world::validate_voxels(grid))
        return fail(core::CoreError::other(std::string(*fault)));
    return grid;
}

Status save_voxels(fs::path const& save_path, Voxels const& grid)
{
    // The callback returns the writer's status, so replace_world_save learns of a write that
    // failed partway.
    return core::replace_world_save(save_path, [&](int fd, fs::path const& path) -> Status {
        core::FdWriter writer(fd, path);
        return write_voxels(grid, writer);
    });
}

} // namespace orvane::voxmere
