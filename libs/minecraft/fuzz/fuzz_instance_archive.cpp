// Any bytes as an instance archive either import or fail with an error; a failed import leaves no instance folder
// behind, and an imported one holds only regular files and folders.
#include <fuzz_scratch.hpp>

#include <orvane/minecraft/instance_archive.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace fs = std::filesystem;
    auto const input = orvane::fuzzing::archive_input("import.zip", "instances", data, size);
    if (!input)
        return 0;
    orvane::minecraft::ArchiveLimits const limits { .max_entries = 1000,
                                                    .max_manifest_bytes = 64 * 1024,
                                                    .max_total_bytes = 8ULL << 20,
                                                    .max_entry_bytes = 4ULL << 20 };
    (void)orvane::minecraft::inspect_instance_archive(input->archive, limits);
    auto const imported
        = orvane::minecraft::import_instance_archive(input->archive, input->folder, std::nullopt, limits);

    auto const folders = std::distance(fs::directory_iterator(input->folder), fs::directory_iterator());
    if (folders != (imported ? 1 : 0))
        std::abort();
    orvane::fuzzing::require_plain_tree(input->folder);
    orvane::fuzzing::require_nothing_beside(*input);
    return 0;
}
