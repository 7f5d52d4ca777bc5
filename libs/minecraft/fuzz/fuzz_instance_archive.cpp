// Any bytes as an instance archive either import or fail with an error; a failed import leaves no instance folder
// behind, and an imported one holds only regular files and folders.
#include <fuzz_scratch.hpp>

#include <orvane/minecraft/instance_archive.hpp>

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
    auto const archive = scratch.write("import.zip", data, size);
    auto const instances = root / "instances";
    fs::create_directories(instances);

    orvane::minecraft::ArchiveLimits const limits { .max_entries = 1000,
                                                    .max_manifest_bytes = 64 * 1024,
                                                    .max_total_bytes = 8ULL << 20,
                                                    .max_entry_bytes = 4ULL << 20 };
    (void)orvane::minecraft::inspect_instance_archive(archive, limits);
    auto const imported = orvane::minecraft::import_instance_archive(archive, instances, std::nullopt, limits);

    std::size_t folders = 0;
    for (auto const& entry : fs::directory_iterator(instances)) {
        ++folders;
        for (auto const& inner : fs::recursive_directory_iterator(entry.path()))
            if (inner.is_symlink() || !(inner.is_regular_file() || inner.is_directory()))
                std::abort();
    }
    if (folders != (imported ? 1U : 0U))
        std::abort();
    for (auto const& top : fs::directory_iterator(root))
        if (top.path() != archive && top.path() != instances)
            std::abort();
    return 0;
}
