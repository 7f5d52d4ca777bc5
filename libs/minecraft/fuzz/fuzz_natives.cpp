// Any bytes as a version's one natives archive either unpack or fail with an error, and whatever was written lies
// below the versions folder, as regular files and folders only.
#include <fuzz_scratch.hpp>

#include <orvane/minecraft/natives.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const archive = "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar";
    orvane::core::DataLayout const relative { "" }; // The layout's folder names, relative to any root.
    auto const input = orvane::fuzzing::archive_input((relative.libraries_dir() / archive).string(),
                                                      relative.versions_dir().string(), data, size);
    if (!input)
        return 0;
    orvane::core::DataLayout const layout { input->root };

    orvane::minecraft::NativeArtifact native;
    native.path = archive;
    native.exclude = { "META-INF/" };
    orvane::core::UnpackLimits const limits { .max_entries = 1000,
                                              .max_entry_bytes = 4ULL << 20,
                                              .max_total_bytes = 8ULL << 20 };
    (void)orvane::minecraft::extract_natives(layout, "1.20.4", { native }, limits);

    orvane::fuzzing::require_plain_tree(input->folder);
    orvane::fuzzing::require_nothing_beside(*input);
    return 0;
}
