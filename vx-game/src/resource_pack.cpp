#include <orvane/tarrow/resource_pack.hpp>

#include <orvane/core/file_io.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <algorithm>

namespace orvane::tarrow {
namespace fs = std::filesystem;

namespace {

// A 16 x 16 picture is a few hundred bytes; even a large animated strip stays far below this.
constexpr std::size_t max_pack_file_bytes = 4 << 20;

constexpr std::string_view readme_text = "Voxmere resource pack\n"
                                         "=========================\n"
                                         "Drop 16x16 PNG files in this folder, or keep the usual resource pack layout:\n"
                                         "  assets/minecraft/textures/block/<name>.png\n"
                                         "\n"
                                         "Recognised names (first one wins):\n"
                                         "  grass_block_top.png   grass_block_side.png   dirt.png\n"
                                         "  stone.png             sand.png               water_still.png\n"
                                         "  oak_log_top.png       oak_log.png            oak_leaves.png\n"
                                         "  oak_planks.png        glass.png              bricks.png\n"
                                         "\n"
                                         "Short aliases also work: grass_top, grass_side, water, wood_top,\n"
                                         "wood_side, leaves, planks.\n"
                                         "\n"
                                         "Only the files you provide are read; no Minecraft assets are bundled with\n"
                                         "Voxmere. Animated textures use their first frame.\n";

std::optional<gamekit::Image> read_tile(fs::path const& file)
{
    // Only regular files of bounded size, opened without blocking: a FIFO or a huge file named like a texture
    // must not hang or exhaust the game.
    auto bytes = core::read_document_file(file, max_pack_file_bytes);
    if (!bytes)
        return std::nullopt;
    auto const* data = reinterpret_cast<std::uint8_t const*>(bytes->data());
    auto image = gamekit::decode_png({ data, bytes->size() });
    if (!image)
        return std::nullopt;
    return resample_to_tile(*image);
}

} // namespace

ResourcePack load_resource_pack(fs::path const& data_dir)
{
    ResourcePack pack;
    auto const folder = data_dir / "resourcepack";
    core::warn_on_failure(core::create_folders(folder), "orvane::tarrow",
                          "the resource pack folder could not be made");
    auto const readme = folder / "README.txt";
    std::error_code ignored;
    // Never overwritten: the player may have edited it. symlink_status, so a dangling link is not replaced either.
    if (!fs::exists(fs::symlink_status(readme, ignored)))
        core::warn_on_failure(core::write_file_bytes(readme, readme_text), "orvane::tarrow",
                              "the resource pack README could not be written");
    auto const assets = folder / "assets" / "minecraft" / "textures" / "block";
    for (std::size_t slot = 0; slot < pack_slots && !pack[slot]; ++slot) {
        for (auto const name : pack_texture_names[slot]) {
            for (auto const& where : { folder, assets }) {
                if (!pack[slot])
                    pack[slot] = read_tile(where / (std::string(name) + ".png"));
            }
        }
    }
    return pack;
}

gamekit::Image resample_to_tile(gamekit::Image const& image)
{
    int const width = std::max(image.width, 1);
    // An animated texture is a strip of square frames as wide as the picture; only the first is used. Frames are
    // measured by the width, not a fixed 16 pixels, so a 32 x 32 picture is scaled whole rather than cut in half.
    int const frame = image.height >= width && image.height % width == 0 ? width : std::max(image.height, 1);
    gamekit::Image tile { 16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0) };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            int const column = std::min(x * width / 16, width - 1);
            int const row = std::min(y * frame / 16, frame - 1);
            auto const source = (static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(column)) * 4;
            auto const target = static_cast<std::size_t>(y * 16 + x) * 4;
            if (source + 4 <= image.pixels.size())
                std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(source), 4,
                            tile.pixels.begin() + static_cast<std::ptrdiff_t>(target));
        }
    }
    return tile;
}

std::size_t filled_slots(ResourcePack const& pack)
{
    return static_cast<std::size_t>(std::count_if(pack.begin(), pack.end(), [](auto const& slot) { return slot.has_value(); }));
}

} // namespace orvane::tarrow
