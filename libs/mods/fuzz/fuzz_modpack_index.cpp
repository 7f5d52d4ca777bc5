// Any text either fails or reads as the launcher's pack manifest and as a Modrinth index; a manifest that reads
// and passes the path checks writes back to text that reads into the same pack.
#include <orvane/mods/modpack.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    if (auto const pack = orvane::mods::parse_modpack_manifest(text)) {
        (void)orvane::mods::validate_pack_mod(*pack);
        for (auto const& file : pack->files)
            (void)orvane::mods::split_pack_path(file.path);
        if (orvane::mods::validate_pack_version(*pack)) {
            auto const again = orvane::mods::parse_modpack_manifest(orvane::mods::write_modpack_manifest(*pack));
            if (!again || !(*again == *pack))
                std::abort();
        }
    }
    if (auto const index = orvane::mods::parse_mrpack_index(text)) {
        (void)orvane::mods::validate_pack_version(*index);
        (void)orvane::mods::validate_pack_mod(*index);
        for (auto const& file : index->files)
            if (file.url)
                (void)orvane::mods::is_allowed_pack_source(*file.url);
    }
    return 0;
}
