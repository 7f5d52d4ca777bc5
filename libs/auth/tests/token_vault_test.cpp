#include <orvane/auth/token_vault.hpp>

#include "private_files.hpp"
#include "temporary_files.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

using namespace orvane;
using namespace orvane::auth;
using orvane::testing::TempDir;
namespace fs = std::filesystem;

namespace {

StoredTokens tokens_for(std::string id)
{
    return { id, "refresh-" + id, "access-" + id, "uuid-" + id, "name-" + id };
}

unsigned mode_of(fs::path const& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777U;
}

class FileVault : public ::testing::Test {
protected:
    std::shared_ptr<FileTokenVault> open(fs::path const& key_file) const
    {
        auto vault = open_file_vault(folder(), key_file);
        if (!vault)
            ADD_FAILURE() << vault.error().message();
        return vault.value_or(nullptr);
    }
    fs::path folder() const { return m_dir.path() / "data/secrets/accounts"; }
    fs::path key_file() const { return m_dir.path() / "config/token-key"; }

    TempDir m_dir;
};

} // namespace

TEST_F(FileVault, KeepsAccountsAcrossRestartsInPrivateFiles)
{
    auto const vault = open(key_file());
    ASSERT_TRUE(vault);
    EXPECT_EQ(mode_of(folder()), 0700U);
    EXPECT_EQ(mode_of(folder().parent_path()), 0700U);
    EXPECT_TRUE(vault->is_persistent());

    ASSERT_TRUE(vault->save_tokens(tokens_for("abc")));
    auto const file = folder() / "abc.bin";
    EXPECT_EQ(mode_of(file), 0600U);
    EXPECT_TRUE(orvane::testing::temporary_files_in(folder()).empty());
    std::ifstream in(file, std::ios::binary);
    std::string const content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find("refresh-abc"), std::string::npos);

    // From the cache: the file is gone, the record is still served within this run.
    fs::remove(file);
    EXPECT_EQ(vault->load_tokens("abc").value(), tokens_for("abc"));

    ASSERT_TRUE(vault->save_tokens(tokens_for("abc")));
    auto const restarted = open(key_file());
    EXPECT_EQ(restarted->load_tokens("abc").value(), tokens_for("abc"));
    EXPECT_EQ(restarted->load_tokens("nobody").value(), std::nullopt);
}

TEST_F(FileVault, ListsBinStemsInByteOrder)
{
    auto const vault = open(key_file());
    for (auto const* name : { "a.bin", "B.bin", "c.bin.tmp", "notes.txt" })
        std::ofstream(folder() / name) << "x";
    EXPECT_EQ(vault->list_accounts().value(), (std::vector<std::string> { "B", "a" }));
}

TEST_F(FileVault, RefusesBadAccountIdsBeforeTouchingFiles)
{
    auto const vault = open(key_file());
    // A file the checks must never reach: a path built from these ids would land on it or outside the folder.
    std::ofstream(folder().parent_path() / "escape.bin") << "x";
    for (auto const& id : { std::string(65, 'a'), std::string(".hidden"), std::string("..\\escape"),
             std::string("../escape"), std::string("with blank"), std::string() }) {
        SCOPED_TRACE(id);
        auto tokens = tokens_for(id);
        EXPECT_EQ(vault->save_tokens(tokens).error().kind(), core::ErrorKind::InvalidInput);
        EXPECT_EQ(vault->load_tokens(id).error().kind(), core::ErrorKind::InvalidInput);
        EXPECT_EQ(vault->delete_tokens(id).error().kind(), core::ErrorKind::InvalidInput);
    }
    EXPECT_TRUE(fs::exists(folder().parent_path() / "escape.bin"));
    EXPECT_EQ(vault->list_accounts().value(), std::vector<std::string> {});
}

TEST_F(FileVault, DeletesFilesAndCacheAndAcceptsMissingOnes)
{
    auto const vault = open(key_file());
    ASSERT_TRUE(vault->save_tokens(tokens_for("abc")));
    EXPECT_TRUE(vault->delete_tokens("abc"));
    EXPECT_FALSE(fs::exists(folder() / "abc.bin"));
    EXPECT_EQ(vault->load_tokens("abc").value(), std::nullopt);
    EXPECT_TRUE(vault->delete_tokens("never-saved"));
}

TEST_F(FileVault, FilesThatDoNotOpenFailWithTheDecryptMessage)
{
    auto const writer = open(key_file());
    ASSERT_TRUE(writer->save_tokens(tokens_for("abc")));
    // The same data folder under another user's key (a copied profile).
    auto const other_user = open(m_dir.path() / "other-config/token-key");
    std::ofstream(folder() / "plain.bin") << R"({"account_id":"plain","ms_refresh_token":"r","mc_access_token":"a","mc_uuid":"u","mc_name":"n"})";
    for (auto const& [vault, id] : { std::pair { other_user, "abc" }, std::pair { writer, "plain" } }) {
        SCOPED_TRACE(id);
        auto const loaded = vault->load_tokens(id);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().message().starts_with("could not decrypt the saved account tokens")) << loaded.error().message();
    }
}

TEST_F(FileVault, ReportsAnOpenedFileThatIsNoRecord)
{
    auto const vault = open(key_file());
    auto const key = SealingKey::load_or_create(key_file());
    ASSERT_TRUE(key);
    ASSERT_TRUE(write_private_file(folder() / "bad.bin", protect_tokens(*key, R"({"account_id":"bad"})").value()));
    auto const loaded = vault->load_tokens("bad");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "invalid input: the saved account in " + (folder() / "bad.bin").string()
            + " is unreadable (missing field `ms_refresh_token` at line 1 column 20); sign in again");
}

TEST_F(FileVault, CannotOpenWhereAFileBlocksTheFolder)
{
    fs::create_directories(m_dir.path() / "data");
    std::ofstream(m_dir.path() / "data/secrets") << "in the way";
    auto const vault = open_file_vault(folder(), key_file());
    ASSERT_FALSE(vault);
    EXPECT_EQ(vault.error().kind(), core::ErrorKind::Io);
    EXPECT_EQ(vault.error().path(), folder());
}

TEST(MemoryVault, KeepsRecordsForThisRunOnly)
{
    MemoryTokenVault vault;
    EXPECT_FALSE(vault.is_persistent());
    ASSERT_TRUE(vault.save_tokens(tokens_for("b")));
    ASSERT_TRUE(vault.save_tokens(tokens_for("a")));
    EXPECT_EQ(vault.load_tokens("a").value(), tokens_for("a"));
    EXPECT_EQ(vault.list_accounts().value().size(), 2U);
    EXPECT_TRUE(vault.delete_tokens("a"));
    EXPECT_TRUE(vault.delete_tokens("a"));
    EXPECT_EQ(vault.load_tokens("a").value(), std::nullopt);
}
