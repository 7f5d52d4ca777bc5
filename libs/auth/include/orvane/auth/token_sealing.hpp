// Sealing the saved account tokens for the current user: AES-256-GCM under a random key of that user's own,
// created once in the user's configuration folder (outside the data folder, so a copied data folder carries no
// key). A file sealed under another key, or altered in any byte, does not open.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::auth {

// Bound into every sealed file as associated data, so a file sealed by another program under the same key does
// not open here. It is not a secret and never a key. Changing it makes every saved account unreadable.
inline constexpr std::string_view token_entropy = "orvane-launcher/account-tokens/1";
static_assert(token_entropy.size() == 32);

// `$XDG_CONFIG_HOME/orvane-launcher/token-key`, else `$HOME/.config/orvane-launcher/token-key` (empty or relative
// values count as unset). Other "neither XDG_CONFIG_HOME nor HOME is set" otherwise. Pure.
[[nodiscard]] Result<std::filesystem::path> default_sealing_key_path(core::EnvironmentLookup const& environment);

class SealingKey {
public:
    static constexpr std::size_t size_bytes = 32;

    // Reads the key at `file`, or creates it (random, mode 0600, its folder 0700) when there is none. Two
    // launchers starting at once end with the same key. The key is used only when it is a regular file of this
    // user's, mode 0600, in a folder of this user's that no one else can write: Other "the token key at {path}
    // is not private: {reason}" otherwise. Io with the path when it cannot be read or written; Other when the
    // file is not a key of the right size. A refused file is left alone: replacing it would lose every saved
    // account. Blocks on the file system.
    [[nodiscard]] static Result<SealingKey> load_or_create(std::filesystem::path const& file);

    SealingKey(SealingKey const&) = default;
    SealingKey& operator=(SealingKey const&) = default;
    ~SealingKey();

    [[nodiscard]] std::array<unsigned char, size_bytes> const& bytes() const { return m_bytes; }

private:
    explicit SealingKey(std::array<unsigned char, size_bytes> bytes) : m_bytes(bytes) { }

    std::array<unsigned char, size_bytes> m_bytes;
};

// Random nonce, then the ciphertext, then the tag. InvalidInput "the data is too large to seal" from 2 GiB on;
// Other "could not encrypt the account tokens: {}". Pure but for the random source; any thread.
[[nodiscard]] Result<std::string> protect_tokens(SealingKey const& key, std::string_view plain,
    std::string_view entropy = token_entropy);

// Other "could not decrypt the saved account tokens (they may belong to another user): {}" for anything that was
// not sealed by protect_tokens under this key and entropy. Pure; any thread.
[[nodiscard]] Result<std::string> unprotect_tokens(SealingKey const& key, std::string_view sealed,
    std::string_view entropy = token_entropy);

} // namespace orvane::auth
