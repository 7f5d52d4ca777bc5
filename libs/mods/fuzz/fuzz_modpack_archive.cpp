// Any bytes as a pack file (.mrpack or the launcher's own) either open or fail with an error; the overrides of a
// pack that opens land below the instance folder as regular files and folders only.
#include <fuzz_scratch.hpp>

#include <orvane/mods/modpack.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace fs = std::filesystem;
    if (size > orvane::fuzzing::max_archive_input)
        return 0;
    auto& scratch = orvane::fuzzing::scratch();
    auto const root = scratch.fresh();
    auto const archive = scratch.write("pack.mrpack", data, size);
    auto const instance = root / "instance";
    fs::create_directories(instance);

    orvane::core::UnpackLimits const limits { .max_entries = 1000,
                                            .max_entry_bytes = 4ULL << 20,
                                            .max_total_bytes = 8ULL << 20 };
    (void)orvane::mods::scan_pack_entries(archive);
    (void)orvane::mods::find_archive_root(archive);
    if (auto const pack = orvane::mods::open_modpack_archive(archive, limits))
        (void)orvane::mods::extract_overrides(archive, *pack, instance, limits);

    for (auto const& entry : fs::recursive_directory_iterator(instance))
        if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
            std::abort();
    for (auto const& top : fs::directory_iterator(root))
        if (top.path() != archive && top.path() != instance)
            std::abort();
    return 0;
}
