#include <orvane/minecraft/installed_versions.hpp>

#include <orvane/core/file_io.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <filesystem>

namespace orvane::minecraft {

tl::expected<VersionJson, VersionNotInstalled> read_installed_version(core::DataLayout const& layout,
                                                                      std::string_view version_id)
{
    using Reason = VersionNotInstalled::Reason;
    auto const not_installed = [](Reason reason, std::string detail = {},
                                  std::optional<core::CoreError> error = std::nullopt) {
        return tl::unexpected(VersionNotInstalled { reason, std::move(detail), std::move(error) });
    };
    auto const document = version_json_path(layout, version_id);
    auto const marker = natives_incomplete_marker(layout, version_id);
    std::error_code error;
    if (!document || !marker || !std::filesystem::is_regular_file(*document, error))
        return not_installed(Reason::Missing);
    // An install cut off while unpacking natives leaves the document of an earlier install beside them.
    if (std::filesystem::exists(std::filesystem::symlink_status(*marker, error)))
        return not_installed(Reason::Missing);
    auto bytes = core::read_document_file(*document);
    if (!bytes)
        return not_installed(Reason::Unreadable, {}, std::move(bytes).error());
    auto parsed = parse_version_json(*bytes);
    if (!parsed)
        return not_installed(Reason::Corrupt, parsed.error().text());
    // A loader installer's own document, left under the final name by an install that did not finish.
    if (parsed->inherits_from)
        return not_installed(Reason::Unfinished, *parsed->inherits_from);
    return std::move(*parsed);
}

bool version_installed(core::DataLayout const& layout, std::string_view version_id)
{
    return read_installed_version(layout, version_id).has_value();
}

} // namespace orvane::minecraft
