// Any bytes as a pack file (.mrpack or the launcher's own) either open or fail with an error; the overrides of a
// pack that opens land below the instance folder as regular files and folders only.
#include <fuzz_scratch.hpp>

#include <orvane/mods/modpack.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto const input = orvane::fuzzing::archive_input("pack.mrpack", "instance", data, size);
    if (!input)
        return 0;
    orvane::core::UnpackLimits const limits { .max_entries = 1000,
                                              .max_entry_bytes = 4ULL << 20,
                                              .max_total_bytes = 8ULL << 20 };
    (void)orvane::mods::scan_pack_entries(input->archive);
    (void)orvane::mods::find_archive_root(input->archive);
    if (auto const pack = orvane::mods::open_modpack_archive(input->archive, limits))
        (void)orvane::mods::extract_overrides(input->archive, *pack, input->folder, limits);

    orvane::fuzzing::require_plain_tree(input->folder);
    orvane::fuzzing::require_nothing_beside(*input);
    return 0;
}
