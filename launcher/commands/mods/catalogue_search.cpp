/*
 * Searches the catalogue for content or for modpacks and returns one page of hits. Both commands
 * turn their arguments into a project type and filters, then meet in search_page, which sends the
 * request and passes the reply on. A content search takes its filters from an instance when one is
 * named, otherwise from the arguments; a pack search uses the arguments alone.
 */
#include "commands/mods/mods_commands.hpp"

#include <orvane/core/utf8.hpp>
#include <orvane/mods/search_filters.hpp>

namespace orvane::launcher {

namespace {

constexpr std::uint32_t page_size = 20;

// The offset counts hits, not pages: with 20 to a page, offset 40 asks for the third page.
CommandResult<SearchPage> search_page(AppState& state, mods::ProjectType type, std::string query,
                                      mods::SearchFilters filters, std::uint32_t offset)
{
    mods::SearchRequest const request { .query = std::move(query), .project_type = type,
                                        .loader = std::move(filters.loader),
                                        .game_version = std::move(filters.game_version), .limit = page_size,
                                        .offset = offset };
    StopRequest const stop(state.exit.get_token());
    auto results
        = ORVANE_TRY_COMMAND(mods::search_catalogue(state.http_client, catalogue_base(state), request, stop.token()));
    return SearchPage { results.total_hits, results.offset, std::move(results.hits) };
}

} // namespace

CommandResult<mods::ContentKind> content_kind_arg(std::string_view kind)
{
    return ORVANE_TRY_COMMAND(mods::parse_content_kind(kind));
}

CommandResult<SearchPage> mods_search(AppState& state, args::ModsSearch const& args)
{
    auto const kind = content_kind_arg(args.kind);
    if (!kind)
        return tl::unexpected(kind.error());
    mods::SearchFilters filters;
    // An id of nothing but whitespace counts as no id, so such a search uses the filters in the
    // arguments.
    auto const instance_id = args.instance_id ? core::trim_unicode_whitespace(*args.instance_id) : std::string_view();
    if (!instance_id.empty()) {
        auto instance = ORVANE_TRY_COMMAND(state.db.get_instance(instance_id));
        // The instance's own version and loader win: args.mc_version and args.loader are not read
        // on this path.
        filters = { instance.mc_version, mods::catalogue_loader_filter(instance, *kind) };
    } else {
        filters = mods::normalize_search_filters(*kind, args.mc_version, args.loader);
    }
    return search_page(state, mods::content_project_type(*kind), args.query, std::move(filters),
                       args.offset.value_or(0));
}

CommandResult<SearchPage> modpacks_search(AppState& state, args::ModpacksSearch const& args)
{
    return search_page(state, mods::ProjectType::Modpack, args.query,
                       mods::normalize_pack_filters(args.mc_version, args.loader), args.offset.value_or(0));
}

} // namespace orvane::launcher
