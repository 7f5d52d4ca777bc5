/*
 * Small conversions that settle what a missing value means to the launcher: a default, a fresh id,
 * nothing, or an error. Optionals taken by value are moved out, so a value that is present is
 * passed on without another copy.
 */
#include "state/optional_values.hpp"

#include <orvane/core/utf8.hpp>
#include <orvane/core/uuid.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

std::string version_type_or_release(std::optional<std::string> type)
{
    return type ? std::move(*type) : std::string("release");
}

std::string id_or_new_uuid(std::optional<std::string> id)
{
    // An id that is present but empty is returned as it is; only an absent one is replaced.
    return id ? std::move(*id) : core::random_uuid_v4();
}

std::optional<std::string> non_empty_text(std::optional<std::string> text)
{
    if (!text || core::is_blank(*text))
        return std::nullopt;
    return text;
}

std::optional<std::string> format_space_prefixed(std::optional<std::string> const& text)
{
    if (!text)
        return std::nullopt;
    return " " + *text;
}

Result<auth::StoredTokens> require_saved_account(std::optional<auth::StoredTokens> tokens, std::string_view account_id)
{
    if (!tokens)
        return fail(core::CoreError::auth(fmt::format("the saved account {} is missing; sign in again", account_id)));
    return std::move(*tokens);
}

Result<std::filesystem::path> installer_document_dir(std::filesystem::path const& document)
{
    // The parent of "version.json" is empty and refused below, while "a/version.json" gives "a".
    auto folder = document.parent_path();
    if (folder.empty())
        return fail(core::CoreError::other("the installer document has no directory"));
    return folder;
}

} // namespace orvane::launcher
