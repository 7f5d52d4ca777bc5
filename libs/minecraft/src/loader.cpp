/*
 * Converts loaders to and from text, using the JSON codec's words for both the plain name and
 * parsing so the two agree, with separate spellings for display.
 */
#include "ascii_case.hpp"

#include <orvane/minecraft/loader.hpp>

namespace orvane::minecraft {

std::string_view loader_name(Loader loader)
{
    return json::Codec<Loader>::to_word(loader);
}

std::string_view loader_display_name(Loader loader)
{
    switch (loader) {
    case Loader::Vanilla: return "Vanilla";
    case Loader::Fabric: return "Fabric";
    case Loader::Quilt: return "Quilt";
    case Loader::Forge: return "Forge";
    case Loader::NeoForge: return "NeoForge";
    }
    return "Vanilla";
}

// Lowercased before the lookup; an unknown word gives no value.
std::optional<Loader> parse_loader(std::string_view text)
{
    return json::Codec<Loader>::from_word(lower_ascii(text));
}

} // namespace orvane::minecraft
