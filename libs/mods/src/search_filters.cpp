/*
 * Turns the optional game version and loader that a caller supplies into search filters, where an
 * empty optional means no restriction. Two private helpers clean the values, and the normalising
 * functions combine them, with the content kind deciding whether a loader counts. A separate
 * function takes the loader from an instance row.
 */
#include <orvane/mods/search_filters.hpp>

#include <orvane/core/utf8.hpp>

namespace orvane::mods {

namespace {

std::optional<std::string> version_filter(std::optional<std::string> const& game_version)
{
    if (!game_version || core::is_blank(*game_version))
        return std::nullopt;
    // Only blankness is tested, so " 1.20.1" goes through with its space.
    return game_version;
}

std::optional<std::string> loader_filter(std::optional<std::string> const& loader)
{
    if (!loader)
        return std::nullopt;
    auto lowered = core::unicode_lowercase(core::trim_unicode_whitespace(*loader));
    // Checked after trimming and lowercasing, so " ANY " also means no filter.
    if (lowered.empty() || lowered == "any")
        return std::nullopt;
    return lowered;
}

} // namespace

SearchFilters normalize_search_filters(ContentKind kind, std::optional<std::string> const& game_version,
                                       std::optional<std::string> const& loader)
{
    return { version_filter(game_version), kind == ContentKind::Mod ? loader_filter(loader) : std::nullopt };
}

SearchFilters normalize_pack_filters(std::optional<std::string> const& game_version,
                                     std::optional<std::string> const& loader)
{
    return { version_filter(game_version), loader_filter(loader) };
}

std::optional<std::string> catalogue_loader_filter(db::InstanceRow const& instance, ContentKind kind)
{
    if (kind != ContentKind::Mod)
        return std::nullopt;
    auto lowered = core::unicode_lowercase(instance.loader);
    if (lowered == "vanilla" || lowered == "paper" || lowered == "purpur")
        return std::nullopt;
    return lowered;
}

} // namespace orvane::mods
