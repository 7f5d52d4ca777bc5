#include <orvane/auth/token_sealing.hpp>

#include "temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::auth;
using orvane::testing::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view decrypt_message
    = "could not decrypt the saved account tokens (they may belong to another user): ";

unsigned mode_of(fs::path const& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777U;
}

SealingKey key_in(fs::path const& file)
{
    auto key = SealingKey::load_or_create(file);
    if (!key)
        ADD_FAILURE() << key.error().message();
    return *key;
}

} // namespace

TEST(SealingKey, IsCreatedOncePrivatelyAndReadBackTheSame)
{
    TempDir dir;
    auto const file = dir.path() / "config/orvane-launcher/token-key";
    auto const first = key_in(file);
    EXPECT_EQ(mode_of(file), 0600U);
    EXPECT_EQ(mode_of(file.parent_path()), 0700U);
    EXPECT_EQ(fs::file_size(file), SealingKey::size_bytes);
    EXPECT_EQ(key_in(file).bytes(), first.bytes());

    TempDir other;
    EXPECT_NE(key_in(other.path() / "token-key").bytes(), first.bytes());
}

TEST(SealingKey, LeavesADamagedKeyFileAlone)
{
    TempDir dir;
    auto const file = dir.path() / "token-key";
    std::ofstream(file) << "short";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    auto const key = SealingKey::load_or_create(file);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind(), core::ErrorKind::Other);
    EXPECT_EQ(fs::file_size(file), 5U);
}

// A key others can read, replace or have planted opens every saved account for them; such keys used to be
// used. Each is refused and left as it was.
TEST(SealingKey, IsUsedOnlyWhenPrivateToTheUser)
{
    struct Case {
        char const* what;
        unsigned file_mode;
        unsigned folder_mode;
        bool other_owner;
        std::string_view reason; // Empty: the key is used.
    };
    Case const cases[] = {
        { "private", 0600, 0700, false, "" },
        { "readable by others", 0644, 0700, false, "its mode is 0644, not 0600" },
        { "read-only", 0400, 0700, false, "its mode is 0400, not 0600" },
        { "world-writable folder", 0600, 0777, false, "others can write to its folder" },
        { "group-writable folder", 0600, 0770, false, "others can write to its folder" },
        { "another user's", 0600, 0700, true, "it belongs to another user" },
    };
    for (auto const& [what, file_mode, folder_mode, other_owner, reason] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        auto const folder = dir.path() / "orvane-launcher";
        auto const file = folder / "token-key";
        (void)key_in(file);
        ASSERT_EQ(::chmod(file.c_str(), file_mode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), folder_mode), 0);
        if (other_owner) {
            if (::geteuid() != 0)
                continue; // Only root can give a file away.
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        auto const key = SealingKey::load_or_create(file);
        if (reason.empty()) {
            EXPECT_TRUE(key) << key.error().message();
            continue;
        }
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error(), core::CoreError::other(
                                   fmt::format("the token key at {} is not private: {}", file.string(), reason)));
        EXPECT_EQ(mode_of(file), file_mode);
    }
}

TEST(SealingKey, DefaultPathIsInTheUsersConfigFolder)
{
    auto const lookup = [](std::map<std::string, std::string> values) {
        return [values = std::move(values)](std::string const& name) -> std::optional<std::string> {
            if (auto const found = values.find(name); found != values.end())
                return found->second;
            return std::nullopt;
        };
    };
    EXPECT_EQ(default_sealing_key_path(lookup({ { "XDG_CONFIG_HOME", "/x/cfg" }, { "HOME", "/home/u" } })).value(),
        fs::path("/x/cfg/orvane-launcher/token-key"));
    EXPECT_EQ(default_sealing_key_path(lookup({ { "XDG_CONFIG_HOME", "relative" }, { "HOME", "/home/u" } })).value(),
        fs::path("/home/u/.config/orvane-launcher/token-key"));
    auto const none = default_sealing_key_path(lookup({}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "neither XDG_CONFIG_HOME nor HOME is set");
}

TEST(TokenSealing, OpensOnlyWhatThisKeySealedUnaltered)
{
    TempDir dir;
    auto const key = key_in(dir.path() / "a/token-key");
    auto const other_key = key_in(dir.path() / "b/token-key");
    std::string const plain = R"({"account_id":"abc","ms_refresh_token":"secret"})";
    auto const sealed = protect_tokens(key, plain);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->find("secret"), std::string::npos);
    EXPECT_EQ(unprotect_tokens(key, *sealed).value(), plain);
    EXPECT_NE(protect_tokens(key, plain).value(), *sealed); // A fresh nonce every time.

    auto tampered = *sealed;
    tampered[tampered.size() / 2] ^= 0x01;
    struct Case {
        std::string_view what;
        SealingKey const& key;
        std::string data;
        std::string_view entropy;
    };
    for (auto const& [what, with_key, data, entropy] : {
             Case { "another key", other_key, *sealed, token_entropy },
             Case { "a flipped bit", key, tampered, token_entropy },
             Case { "plain JSON", key, plain, token_entropy },
             Case { "too short", key, "x", token_entropy },
             Case { "another entropy", key, *sealed, "orvane-launcher/account-tokens/2" },
         }) {
        SCOPED_TRACE(what);
        auto const opened = unprotect_tokens(with_key, data, entropy);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind(), core::ErrorKind::Other);
        EXPECT_TRUE(opened.error().message().starts_with(decrypt_message)) << opened.error().message();
    }
}
