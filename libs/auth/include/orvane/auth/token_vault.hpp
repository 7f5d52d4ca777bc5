// Where the saved sign-ins live: one sealed file per account in the data folder's secrets/accounts folder, or,
// when that folder cannot be used, only the memory of this run. One store is shared by every command.
#pragma once

#include <orvane/auth/stored_tokens.hpp>
#include <orvane/auth/token_sealing.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::auth {

// Thread-safe. The file store's lock guards its cache only; file work and sealing run outside it.
class TokenVault {
public:
    virtual ~TokenVault() = default;
    // Replaces what is stored for the record's account id.
    [[nodiscard]] virtual Status save_tokens(StoredTokens tokens) = 0;
    [[nodiscard]] virtual Result<std::optional<StoredTokens>> load_tokens(std::string_view account_id) = 0;
    // A missing entry is no error.
    [[nodiscard]] virtual Status delete_tokens(std::string_view account_id) = 0;
    [[nodiscard]] virtual Result<std::vector<std::string>> list_accounts() = 0;
    // True when the records survive a restart.
    [[nodiscard]] virtual bool is_persistent() const = 0;
};

// Nothing survives the process; no id check. The listing is in the map's order.
class MemoryTokenVault final : public TokenVault {
public:
    [[nodiscard]] Status save_tokens(StoredTokens tokens) override;
    [[nodiscard]] Result<std::optional<StoredTokens>> load_tokens(std::string_view account_id) override;
    [[nodiscard]] Status delete_tokens(std::string_view account_id) override;
    [[nodiscard]] Result<std::vector<std::string>> list_accounts() override;
    [[nodiscard]] bool is_persistent() const override { return false; }

private:
    std::mutex m_mutex;
    std::map<std::string, StoredTokens, std::less<>> m_tokens;
};

// One file `{account id}.bin` per account, written through a `.bin.tmp` sibling, mode 0600. Account ids pass
// the identifier check (label "account id") before any path is built, so each stays one name in the folder.
// Loads are cached. Every operation blocks on the file system; any thread.
class FileTokenVault final : public TokenVault {
public:
    FileTokenVault(std::filesystem::path folder, SealingKey key);

    [[nodiscard]] Status save_tokens(StoredTokens tokens) override;
    // Nothing for an account without a file. InvalidInput "the saved account in {path} is unreadable ({reader's
    // text}); sign in again" when the opened file is not a record; the decrypt error when it does not open.
    [[nodiscard]] Result<std::optional<StoredTokens>> load_tokens(std::string_view account_id) override;
    [[nodiscard]] Status delete_tokens(std::string_view account_id) override;
    // The stems of the `.bin` files, sorted byte by byte.
    [[nodiscard]] Result<std::vector<std::string>> list_accounts() override;
    [[nodiscard]] bool is_persistent() const override { return true; }

    // The token file of `account_id`; InvalidInput from the identifier check.
    [[nodiscard]] Result<std::filesystem::path> token_file_path(std::string_view account_id) const;

private:
    std::filesystem::path m_folder;
    SealingKey m_key;
    std::mutex m_mutex;
    std::map<std::string, StoredTokens, std::less<>> m_cache;
};

// Creates `folder` and its missing parents (each made 0700; existing folders keep their mode) and readies the
// sealing key at `key_file`. Io with the folder's path when it cannot be created; the errors of
// SealingKey::load_or_create. Reads no token file. Blocks on the file system.
[[nodiscard]] Result<std::shared_ptr<FileTokenVault>> open_file_vault(std::filesystem::path const& folder,
    std::filesystem::path const& key_file);

} // namespace orvane::auth
