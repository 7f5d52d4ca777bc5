/*
 * Keeps the tokens of an account in a sealed file named after its id, with a cache in memory in
 * front of the files. Saving turns the tokens into JSON, seals them under the vault's key and
 * writes the file; loading goes the other way when the cache has no entry. The mutex guards the
 * cache, not the work on the files. open_file_vault prepares the folder and the key before it
 * builds the vault.
 */
#include <orvane/auth/token_vault.hpp>

#include "private_files.hpp"

#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::auth {

namespace fs = std::filesystem;
using core::CoreError;

FileTokenVault::FileTokenVault(fs::path folder, SealingKey key) : m_folder(std::move(folder)), m_key(key) { }

// The id becomes part of a path, so it is validated before the path is built; the id "abc" gives
// "abc.bin" in the vault's folder.
Result<fs::path> FileTokenVault::token_file_path(std::string_view account_id) const
{
    ORVANE_TRY(core::validate_identifier(account_id, "account id"));
    return m_folder / fmt::format("{}.bin", account_id);
}

Status FileTokenVault::save_tokens(StoredTokens tokens)
{
    auto const file = ORVANE_TRY(token_file_path(tokens.account_id));
    auto const sealed = ORVANE_TRY(protect_tokens(m_key, json::to_json(tokens)));
    ORVANE_TRY(write_private_file(file, sealed));

    // Reached only after the file is written, so a failed save leaves the cache as it was.
    std::lock_guard const lock(m_mutex);
    auto id = tokens.account_id;
    m_cache.insert_or_assign(std::move(id), std::move(tokens));
    return {};
}

Result<std::optional<StoredTokens>> FileTokenVault::load_tokens(std::string_view account_id)
{
    {
        // The lock ends with this block; reading and decrypting below do not hold up other users
        // of the cache.
        std::lock_guard const lock(m_mutex);
        if (auto const found = m_cache.find(account_id); found != m_cache.end())
            return found->second;
    }
    auto const file = ORVANE_TRY(token_file_path(account_id));
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    auto const sealed = ORVANE_TRY(read_private_file(file));
    auto const plain = ORVANE_TRY(unprotect_tokens(m_key, sealed));
    auto tokens = json::from_json<StoredTokens>(plain);
    if (!tokens)
        return fail(CoreError::invalid_input(fmt::format(
            "the saved account in {} is unreadable ({}); sign in again", file.string(), tokens.error().text())));

    std::lock_guard const lock(m_mutex);
    m_cache.insert_or_assign(std::string(account_id), *tokens);
    return std::move(*tokens);
}

Status FileTokenVault::delete_tokens(std::string_view account_id)
{
    auto const file = ORVANE_TRY(token_file_path(account_id));
    std::error_code error;
    // Removing a file that does not exist is no error, so deleting an unknown account succeeds.
    if (!fs::remove(file, error) && error && error != std::errc::no_such_file_or_directory)
        return fail(CoreError::io(file, error));

    std::lock_guard const lock(m_mutex);
    if (auto const found = m_cache.find(account_id); found != m_cache.end())
        m_cache.erase(found);
    return {};
}

Result<std::vector<std::string>> FileTokenVault::list_accounts()
{
    std::vector<std::string> ids;
    std::error_code error;
    fs::directory_iterator it(m_folder, error);
    // A failure to open the folder skips the loop, and one while stepping ends it; both are
    // reported below instead of a partial list.
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        // Exactly ".bin": the leftovers of an interrupted save end in ".tmp".
        if (it->path().extension() != ".bin")
            continue;
        if (auto stem = it->path().stem().string(); core::is_valid_utf8(stem))
            ids.push_back(std::move(stem));
    }
    if (error)
        return fail(CoreError::io(m_folder, error));
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(ids.begin(), ids.end());
    return ids;
}

Result<std::shared_ptr<FileTokenVault>> open_file_vault(fs::path const& folder, fs::path const& key_file)
{
    ORVANE_TRY(create_private_directories(folder));
    auto key = ORVANE_TRY(SealingKey::load_or_create(key_file));
    return std::make_shared<FileTokenVault>(folder, std::move(key));
}

} // namespace orvane::auth
