// The launcher's rules for optional values that callers of several areas share: what an absent value stands
// for, and which absences are errors.
#pragma once

#include <orvane/auth/stored_tokens.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::launcher {

// The version document's type, "release" when it names none. Pure.
[[nodiscard]] std::string version_type_or_release(std::optional<std::string> type);

// The id given, else a new random version-4 UUID (36 lowercase characters). Any thread.
[[nodiscard]] std::string id_or_new_uuid(std::optional<std::string> id);

// The text unchanged when it holds anything but Unicode white space; nothing otherwise. Pure.
[[nodiscard]] std::optional<std::string> non_empty_text(std::optional<std::string> text);

// " {text}" for a loader version written after the loader's name; nothing for nothing. Pure.
[[nodiscard]] std::optional<std::string> format_space_prefixed(std::optional<std::string> const& text);

// The saved account's tokens; Auth "the saved account {id} is missing; sign in again" when there are none. Pure.
[[nodiscard]] Result<auth::StoredTokens> require_saved_account(std::optional<auth::StoredTokens> tokens,
    std::string_view account_id);

// The folder that holds a loader installer's version document; Other "the installer document has no directory"
// for a bare name. Pure.
[[nodiscard]] Result<std::filesystem::path> installer_document_dir(std::filesystem::path const& document);

} // namespace orvane::launcher
