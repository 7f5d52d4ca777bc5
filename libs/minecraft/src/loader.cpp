#include <orvane/minecraft/loader.hpp>

namespace orvane::minecraft {

std::string_view loader_name(Loader loader)
{
    return json::Codec<Loader>::to_word(loader);
}

std::optional<Loader> parse_loader(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return json::Codec<Loader>::from_word(lowered);
}

Result<std::vector<FabricLoaderEntry>> parse_loader_list(std::string_view bytes)
{
    return json::read_json<std::vector<FabricLoaderEntry>>(bytes);
}

} // namespace orvane::minecraft
