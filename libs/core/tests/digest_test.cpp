/*
 * Checks SHA-1, SHA-256 and SHA-512 hex digests against known values, over memory, files and a
 * stream fed in pieces. Tests that need a file use a fixture that writes it into a temporary
 * folder and hands back the path, which then goes to the hashing or verifying call. Verification
 * is tested from both sides: which spellings of an expected digest pass, and what the error
 * carries when one does not. Larger inputs come from a formula, so the same bytes can be hashed by
 * two routes and the results compared.
 */
#include "temp_dir.hpp"

#include <orvane/core/digest.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>

using namespace orvane::core;
namespace fs = std::filesystem;

namespace {

// Known digests of no bytes and of the three bytes "abc". In hex, SHA-1 takes 40 digits, SHA-256
// takes 64 and SHA-512 takes 128.
constexpr std::string_view empty_sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
constexpr std::string_view empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view abc_sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr std::string_view abc_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::string_view abc_sha512 = "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                        "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";

class DigestFile : public ::testing::Test {
protected:
    // Writing a name again replaces the earlier content, since an ofstream truncates by default.
    // The stream is a temporary that closes at the end of its statement, so the bytes are flushed
    // before a caller hashes the path.
    fs::path write(std::string const& name, std::string_view content)
    {
        auto const path = m_temp.path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // GoogleTest builds a new fixture for each test, so a name such as "abc" can be reused without
    // one test seeing another's file.
    orvane::testing::TempDir m_temp;
};

} // namespace

TEST(Digest, HexIsLowercaseHighNibbleFirst)
{
    // 0x0F must keep its leading zero, and 0xA5 must give "a5", where swapped nibbles would give
    // "5a".
    std::array<std::uint8_t, 4> const bytes { 0x00, 0x0F, 0xA5, 0xFF };
    EXPECT_EQ(hex_lower(bytes), "000fa5ff");
    EXPECT_EQ(sha1_hex(""), empty_sha1);
    EXPECT_EQ(sha1_hex("abc"), abc_sha1);
    // The length is given because a view made from the bare literal would end at the NUL and hash
    // only "a".
    EXPECT_EQ(sha1_hex(std::string_view("a\0b", 3)), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"); // NUL is data.
}

TEST(Digest, HexTextIsDigitsOfEitherCaseOnly)
{
    EXPECT_TRUE(is_hex_text("0123456789abcdefABCDEF"));
    EXPECT_TRUE(is_hex_text(""));
    // The last entry also needs its length, or the NUL would be cut off and the valid "a" left.
    // "ab\n" shows that white space is not trimmed here, unlike in the verifying calls.
    for (std::string_view bad : std::initializer_list<std::string_view> { "g", "12 34", "0x12", "ab\n", { "a\0", 2 } })
        EXPECT_FALSE(is_hex_text(bad)) << bad;
}

TEST_F(DigestFile, HashesFilesOfAnySize)
{
    EXPECT_EQ(sha1_file_hex(write("empty", "")), empty_sha1);
    EXPECT_EQ(file_digest_hex(write("empty", ""), DigestKind::Sha256), empty_sha256);
    EXPECT_EQ(sha1_file_hex(write("abc", "abc")), abc_sha1);
    EXPECT_EQ(file_digest_hex(write("abc", "abc"), DigestKind::Sha256), abc_sha256);

    // Past one 64 KiB block, so block joins are covered: the file must hash like the same bytes in memory.
    std::string large(200'000, '\0');
    // The pattern repeats every 251 bytes, which does not divide 65,536, so neighbouring blocks
    // differ and a repeated or swapped block would change the digest. 200,000 bytes make three
    // full blocks and a last one of 3,392.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 % 251);
    EXPECT_EQ(sha1_file_hex(write("large", large)), sha1_hex(large));
}

TEST_F(DigestFile, ExpectedDigestIgnoresCaseAndSurroundingWhiteSpace)
{
    auto const file = write("abc", "abc");
    std::string const lower(abc_sha1);
    for (std::string const& expected : { lower, std::string("A9993E364706816ABA3E25717850C26C9CD0D89D"), lower + "\n",
                                         "  " + lower + "\r\n" }) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(verify_sha1_file(file, expected).has_value());
    }
    EXPECT_TRUE(verify_sha256_file(file, abc_sha256).has_value());
    EXPECT_TRUE(verify_file_digest(file, DigestKind::Sha256, abc_sha256).has_value());
    EXPECT_TRUE(verify_file_digest(file, DigestKind::Sha512, abc_sha512).has_value());
}

TEST_F(DigestFile, MismatchNamesFileDigestKindAndBothDigests)
{
    auto const file = write("abc", "abc");
    // `expected` is the text handed to the check and `reported` is what the error must give back
    // for it: trimmed and in lower case, but otherwise unchanged.
    struct Case {
        DigestKind kind;
        std::string expected;
        std::string reported;
    };
    // Length counts as well as digits: the first 20 digits of the right digest fail, and so does
    // the whole digest with "00" after it. An empty expected text is a mismatch too, not a check
    // left out.
    Case const cases[] = {
        { DigestKind::Sha1, " " + std::string(empty_sha1.substr(0, 38)) + "AB\n",
          std::string(empty_sha1.substr(0, 38)) + "ab" },
        { DigestKind::Sha1, std::string(abc_sha1.substr(0, 20)), std::string(abc_sha1.substr(0, 20)) }, // A prefix.
        { DigestKind::Sha1, std::string(abc_sha1) + "00", std::string(abc_sha1) + "00" },
        { DigestKind::Sha256, std::string(abc_sha1), std::string(abc_sha1) }, // Right digest, wrong kind.
        { DigestKind::Sha512, std::string(abc_sha256), std::string(abc_sha256) },
        { DigestKind::Sha1, "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        auto const verified = verify_file_digest(file, c.kind, c.expected);
        ASSERT_FALSE(verified.has_value());
        auto const& error = verified.error();
        EXPECT_EQ(error.kind(), ErrorKind::Integrity);
        EXPECT_EQ(error.path(), file);
        EXPECT_EQ(error.digest_kind(), c.kind);
        EXPECT_EQ(error.expected(), c.reported);
        // The actual digest follows the kind asked for, not the length of the expected text: a
        // SHA-1 text checked as Sha256 still reports the SHA-256 of "abc".
        auto const actual = c.kind == DigestKind::Sha1 ? abc_sha1
            : c.kind == DigestKind::Sha256             ? abc_sha256
                                                       : abc_sha512;
        EXPECT_EQ(error.actual(), actual);
    }
    EXPECT_EQ(verify_sha256_file(file, empty_sha256).error().message(),
              fmt::format("integrity check failed for {}: expected sha256 {}, got {}", file.string(), empty_sha256,
                          abc_sha256));
}

TEST_F(DigestFile, UnreadableFileIsAnIoErrorWithItsPath)
{
    auto const missing = m_temp.path() / "missing.jar";
    for (auto const& result : { sha1_file_hex(missing), file_digest_hex(missing, DigestKind::Sha256) }) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ErrorKind::Io);
        EXPECT_EQ(result.error().path(), missing);
        EXPECT_EQ(result.error().os_error(), std::errc::no_such_file_or_directory);
    }
    auto const verified = verify_sha1_file(missing, empty_sha1);
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().kind(), ErrorKind::Io); // Not Integrity: nothing was compared.

    // A folder opens but cannot be read.
    auto const folder = sha1_file_hex(m_temp.path());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind(), ErrorKind::Io);
    EXPECT_EQ(folder.error().path(), m_temp.path());
}

// A stream fed a file's prefix from disk and the rest in uneven pieces must reach the digest of the whole file, and
// its check must read exactly as a check of the file would.
TEST_F(DigestFile, AStreamMatchesTheWholeFileHowEverItIsFed)
{
    std::string whole(150'000, '\0');
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<char>(i * 13 % 241);
    auto const file = write("whole", whole);
    // 70,001 bytes pass one 64 KiB read and end inside a hash block (49 bytes into a 64-byte one,
    // 113 into a 128-byte one), so the stream must carry a partly filled block over to the next
    // add.
    auto const prefix = write("prefix", std::string_view(whole).substr(0, 70'001));
    for (auto const kind : { DigestKind::Sha1, DigestKind::Sha256, DigestKind::Sha512 }) {
        SCOPED_TRACE(digest_kind_name(kind));
        auto expected = DigestStream::start(kind);
        ASSERT_TRUE(expected);
        ASSERT_TRUE(expected->add_file(file));
        auto const digest = expected->finish_hex();
        ASSERT_TRUE(digest);

        auto stream = DigestStream::start(kind);
        ASSERT_TRUE(stream);
        ASSERT_TRUE(stream->add_file(prefix));
        std::string_view rest = std::string_view(whole).substr(70'001);
        // Pieces grow as 1, 4, 13, 40 and so on up to 29,524 bytes; the eleventh takes the 35,718
        // left of 79,999.
        for (std::size_t piece = 1; !rest.empty(); piece = piece * 3 + 1) {
            ASSERT_TRUE(stream->add(rest.substr(0, piece)));
            // substr shortens a piece that is too long by itself, but remove_prefix past the end
            // is undefined, hence the min.
            rest.remove_prefix(std::min(piece, rest.size()));
        }
        EXPECT_TRUE(stream->verify(file, *digest).has_value());

        // Without its first byte the content no longer matches the digest. The stream gets the
        // same bytes that the file holds, so both checks have the same path, kind, expected and
        // actual digest to report, and their errors must compare equal.
        auto const shifted = write("shifted", std::string_view(whole).substr(1));
        auto wrong = DigestStream::start(kind);
        ASSERT_TRUE(wrong);
        ASSERT_TRUE(wrong->add(std::string_view(whole).substr(1)));
        auto const from_stream = wrong->verify(shifted, *digest);
        auto const from_file = verify_file_digest(shifted, kind, *digest);
        ASSERT_FALSE(from_stream.has_value());
        ASSERT_FALSE(from_file.has_value());
        EXPECT_EQ(from_stream.error(), from_file.error());
    }
}
