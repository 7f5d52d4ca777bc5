// Any bytes as a version's one natives archive either unpack or fail with an error, and whatever was written lies
// below the libraries and versions folders, and below versions as regular files and folders only.
#include <fuzz_scratch.hpp>

#include <orvane/minecraft/natives.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace fs = std::filesystem;
    if (size > orvane::fuzzing::max_archive_input)
        return 0;
    auto& scratch = orvane::fuzzing::scratch();
    orvane::core::DataLayout const layout { scratch.fresh() };
    std::string const archive = "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar";
    scratch.write((layout.libraries_dir() / archive).lexically_relative(layout.root).string(), data, size);

    orvane::minecraft::NativeArtifact native;
    native.path = archive;
    native.exclude = { "META-INF/" };
    orvane::core::UnpackLimits const limits { .max_entries = 1000,
                                                    .max_entry_bytes = 4ULL << 20,
                                                    .max_total_bytes = 8ULL << 20 };
    (void)orvane::minecraft::extract_natives(layout, "1.20.4", { native }, limits);

    for (auto const& entry : fs::recursive_directory_iterator(layout.root)) {
        auto const& path = entry.path();
        bool const inside = path.string().starts_with(layout.libraries_dir().string())
            || path.string().starts_with(layout.versions_dir().string())
            || layout.libraries_dir().string().starts_with(path.string());
        if (!inside)
            std::abort();
    }
    if (fs::exists(layout.versions_dir()))
        for (auto const& entry : fs::recursive_directory_iterator(layout.versions_dir()))
            if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
                std::abort();
    return 0;
}
