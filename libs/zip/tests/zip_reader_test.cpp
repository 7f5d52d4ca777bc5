// The zip reading layer's own promises: a file that is no archive (a FIFO, a folder, a cut-off download) is
// refused without blocking, and an entry that is refused (too large, corrupt, named out of the folder) leaves no
// file of its own behind.
#include "temp_dir.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/zip/zip_reader.hpp>
#include <orvane/zip/zip_writer.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::zip {
namespace {

namespace fs = std::filesystem;
using core::ErrorKind;

void write_archive(fs::path const& file, std::vector<std::pair<std::string, std::string>> const& entries)
{
    auto writer = ZipWriter::create(file);
    ASSERT_TRUE(writer) << writer.error().message();
    for (auto const& [name, data] : entries)
        ASSERT_TRUE(writer->add_buffer(name, data));
    ASSERT_TRUE(writer->finish());
}

// Bytes deflate cannot shrink, so the archive stores them as they are and a changed byte fails only the CRC.
std::string incompressible(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<char>(state >> 24U);
    }
    return bytes;
}

// `archive`'s bytes with the uncompressed size that the local and central headers of `name` declare set to `size`.
std::string declaring(std::string bytes, std::string const& name, std::uint32_t size)
{
    struct Header {
        std::string_view signature;
        std::size_t name_length_at;
        std::size_t name_at;
        std::size_t size_at;
    };
    for (auto const& header : { Header { std::string_view("PK\x03\x04", 4), 26, 30, 22 },
                                Header { std::string_view("PK\x01\x02", 4), 28, 46, 24 } }) {
        for (auto at = bytes.find(header.signature); at != std::string::npos;
             at = bytes.find(header.signature, at + 1)) {
            auto const length = static_cast<unsigned char>(bytes[at + header.name_length_at])
                | (static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + header.name_length_at + 1])) << 8U);
            if (bytes.compare(at + header.name_at, length, name) != 0)
                continue;
            for (std::size_t byte = 0; byte < 4; ++byte)
                bytes[at + header.size_at + byte] = static_cast<char>((size >> (8U * byte)) & 0xFFU);
        }
    }
    return bytes;
}

std::uint64_t number_at(std::string const& bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t byte = width; byte-- > 0;)
        value = (value << 8U) | static_cast<unsigned char>(bytes[at + byte]);
    return value;
}

void put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width)
{
    for (std::size_t byte = 0; byte < width; ++byte)
        bytes[at + byte] = static_cast<char>((value >> (8U * byte)) & 0xFFU);
}

// `archive` with its end record replaced by a zip64 end record declaring the central directory at `offset` of
// `size` bytes, a locator placing that record at `record_at` (where it is, when none), and an end record that leaves
// the directory to them.
std::string with_zip64_end(std::string archive, std::uint64_t offset, std::uint64_t size,
                           std::optional<std::uint64_t> record_at = std::nullopt)
{
    auto const end = archive.rfind(std::string_view("PK\x05\x06", 4));
    auto const entries = number_at(archive, end + 10, 2);
    archive.resize(end);
    std::string tail(56 + 20 + 22, '\0');
    put(tail, 0, 0x0606'4b50, 4);
    put(tail, 4, 44, 8);
    put(tail, 12, 45, 2);
    put(tail, 14, 45, 2);
    put(tail, 24, entries, 8);
    put(tail, 32, entries, 8);
    put(tail, 40, size, 8);
    put(tail, 48, offset, 8);
    put(tail, 56, 0x0706'4b50, 4);
    put(tail, 64, record_at.value_or(archive.size()), 8);
    put(tail, 72, 1, 4);
    put(tail, 76, 0x0605'4b50, 4);
    put(tail, 84, 0xFFFF, 2);
    put(tail, 86, 0xFFFF, 2);
    put(tail, 88, 0xFFFF'FFFF, 4);
    put(tail, 92, 0xFFFF'FFFF, 4);
    return archive + tail;
}

TEST(ZipReaderOpen, RefusesWhatIsNoArchiveWithoutBlocking)
{
    orvane::testing::TempDir temp;
    auto const fifo = temp.path() / "fifo.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto const folder = temp.path() / "folder.zip";
    fs::create_directory(folder);
    auto const cut = temp.path() / "cut.zip";
    write_archive(cut, { { "a.txt", incompressible(4096) } });
    fs::resize_file(cut, fs::file_size(cut) / 2); // A download cut off before the central directory.

    struct Case {
        fs::path file;
        ErrorKind kind;
        std::string message_start;
    };
    Case const cases[] = {
        { fifo, ErrorKind::InvalidInput, fifo.string() + " is not a regular file" },
        { folder, ErrorKind::InvalidInput, folder.string() + " is not a regular file" },
        { cut, ErrorKind::InvalidInput, "no archive: " },
        { temp.path() / "absent.zip", ErrorKind::Io, "" },
    };
    for (auto const& [file, kind, message_start] : cases) {
        SCOPED_TRACE(file.filename().string());
        auto const opened = ZipReader::open(file, "no archive");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind(), kind);
        EXPECT_TRUE(opened.error().text().starts_with(message_start)) << opened.error().text();
    }
}

// An archive of 1 KiB whose records declare 4 GiB was refused as not a zip archive, with libzip's bare word for it or
// a system error that was not the cause ("No such file", though the file was there). The refusal names what the
// records place past the archive's end.
TEST(ZipReaderOpen, AnArchiveCutShortIsNamedSo)
{
    orvane::testing::TempDir temp;
    auto const written = temp.path() / "written.zip";
    write_archive(written, { { "a.txt", incompressible(900) } });
    auto const bytes = core::read_file_bytes(written).value();
    auto const end = bytes.rfind(std::string_view("PK\x05\x06", 4));
    auto const directory_size = number_at(bytes, end + 12, 4);
    auto const directory_offset = number_at(bytes, end + 16, 4);
    auto const compressed = number_at(bytes, directory_offset + 20, 4);
    auto const changed = [&](std::size_t at, std::uint64_t value) {
        auto copy = bytes;
        put(copy, at, value, 4);
        return copy;
    };
    constexpr std::uint64_t far = 0xF000'0000;
    constexpr std::uint64_t four_gib = std::uint64_t { 1 } << 32U;

    struct Case {
        std::string label;
        std::string archive;
        ZipCheck check;
        std::string cause; // Empty: it opens.
    };
    Case const cases[] = {
        { "its own zip64 end", with_zip64_end(bytes, directory_offset, directory_size), ZipCheck::Strict, "" },
        { "directory far past the end", changed(end + 16, far), ZipCheck::Plain,
          fmt::format("its central directory ({} bytes at offset {}) lies past its end", directory_size, far) },
        { "zip64 directory of 4 GiB", with_zip64_end(bytes, directory_offset, four_gib), ZipCheck::Plain,
          fmt::format("its central directory ({} bytes at offset {}) lies past its end", four_gib, directory_offset) },
        { "zip64 end record past the end", with_zip64_end(bytes, directory_offset, directory_size, four_gib),
          ZipCheck::Plain, fmt::format("its zip64 end record (at offset {}) lies past its end", four_gib) },
        { "entry far past the end", changed(directory_offset + 42, far), ZipCheck::Strict,
          fmt::format("its entry number 1 ({} bytes at offset {}) lies past its end", compressed, far) },
        { "entry of almost 4 GiB", changed(directory_offset + 20, far), ZipCheck::Strict,
          fmt::format("its entry number 1 ({} bytes at offset 0) lies past its end", far) },
    };
    for (auto const& [label, archive, check, cause] : cases) {
        SCOPED_TRACE(label);
        auto const file = temp.path() / "declared.zip";
        ASSERT_TRUE(core::write_file_bytes(file, archive));
        auto opened = ZipReader::open(file, "no archive", check);
        if (cause.empty()) {
            ASSERT_TRUE(opened) << opened.error().text();
            EXPECT_EQ(opened->read_entry(0, 1024).value_or(""), incompressible(900));
            continue;
        }
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind(), ErrorKind::InvalidInput);
        EXPECT_EQ(opened.error().text(),
                  fmt::format("no archive: the archive is cut short: {} of {} bytes", cause, archive.size()));
    }
}

// An entry whose header marks its size or offset as 4 GiB or more (all ones) leaves the value to a zip64 field. In
// an archive of 1 KiB without that field, libzip answered "No such file"; the refusal names the field instead.
TEST(ZipReaderOpen, AnEntryMissingItsZip64FieldIsNamed)
{
    orvane::testing::TempDir temp;
    auto const written = temp.path() / "written.zip";
    write_archive(written, { { "a.txt", incompressible(900) } });
    auto const bytes = core::read_file_bytes(written).value();
    auto const end = bytes.rfind(std::string_view("PK\x05\x06", 4));
    auto const directory = number_at(bytes, end + 16, 4);
    struct Case {
        std::size_t at; // Of the field set to all ones.
        ZipCheck check;
        std::string_view cause;
    };
    Case const cases[] = {
        { directory + 24, ZipCheck::Plain, "the directory record of its entry number 1 declares its size" },
        { directory + 20, ZipCheck::Plain, "the directory record of its entry number 1 declares its compressed size" },
        { directory + 42, ZipCheck::Plain, "the directory record of its entry number 1 declares its offset" },
        { 22, ZipCheck::Strict, "the local header of its entry number 1 declares its size" },
        { 18, ZipCheck::Strict, "the local header of its entry number 1 declares its compressed size" },
    };
    for (auto const& [at, check, cause] : cases) {
        SCOPED_TRACE(cause);
        auto archive = bytes;
        put(archive, at, 0xFFFF'FFFF, 4);
        auto const file = temp.path() / "declared.zip";
        ASSERT_TRUE(core::write_file_bytes(file, archive));
        auto const opened = ZipReader::open(file, "no archive", check);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), core::CoreError::invalid_input(fmt::format(
                                      "no archive: the archive is damaged: {} as 4 GiB or more, but holds no zip64 "
                                      "field with it",
                                      cause)));
    }
}

TEST(ZipReaderUnpack, ARefusedEntryLeavesNoFileOfItsOwn)
{
    orvane::testing::TempDir temp;
    auto const folder = temp.path() / "out";
    fs::create_directories(folder);
    auto const archive_path = temp.path() / "in.zip";
    auto const data = incompressible(4096);
    write_archive(archive_path, { { "bomb.bin", std::string(1 << 20, '\0') },
                                  { "data.bin", data },
                                  { "../escape.bin", "escaped" },
                                  { "sub/fine.bin", "fine" } });
    // Flips one stored byte of data.bin in a copy: its CRC no longer matches.
    auto bytes = core::read_file_bytes(archive_path).value();
    auto const corrupt_path = temp.path() / "corrupt.zip";
    bytes[bytes.find(data) + 100] ^= 0x55;
    ASSERT_TRUE(core::write_file_bytes(corrupt_path, bytes));

    struct Case {
        std::string label;
        fs::path archive;
        std::string entry;
        ExistingFile existing;
        std::uint64_t limit;
        std::optional<ErrorKind> refusal; // None: the copy ends, within the limit or one byte past it.
        std::optional<std::string> left; // What stands at the entry's path afterwards.
    };
    std::vector<Case> const cases {
        { "bomb past the limit, new file", archive_path, "bomb.bin", ExistingFile::Refuse, 1000, {}, {} },
        { "bomb past the limit, over a file", archive_path, "bomb.bin", ExistingFile::Truncate, 1000, {}, {} },
        { "bomb past the limit, replacing", archive_path, "bomb.bin", ExistingFile::Replace, 1000, {}, "old" },
        { "corrupt data", corrupt_path, "data.bin", ExistingFile::Truncate, 1 << 20, ErrorKind::InvalidInput, {} },
        { "corrupt data, replacing", corrupt_path, "data.bin", ExistingFile::Replace, 1 << 20,
          ErrorKind::InvalidInput, "old" },
        { "name out of the folder", archive_path, "../escape.bin", ExistingFile::Truncate, 1 << 20,
          ErrorKind::PathTraversal, {} },
        { "within the limit", archive_path, "sub/fine.bin", ExistingFile::Replace, 4, {}, "fine" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto const dest = (folder / c.entry).lexically_normal();
        if (c.existing != ExistingFile::Refuse && c.refusal != ErrorKind::PathTraversal) {
            fs::create_directories(dest.parent_path());
            std::ofstream(dest) << "old";
        }
        auto archive = ZipReader::open(c.archive, "no archive");
        ASSERT_TRUE(archive) << archive.error().message();
        auto const index = archive->find(c.entry);
        ASSERT_TRUE(index);
        auto const copied = archive->unpack_entry(*index, folder, c.entry, c.limit, c.existing);
        if (c.refusal) {
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.error().kind(), *c.refusal) << copied.error().message();
        } else {
            ASSERT_TRUE(copied) << copied.error().message();
            EXPECT_EQ(*copied, c.entry == "bomb.bin" ? c.limit + 1 : 4);
        }
        EXPECT_EQ(core::read_file_bytes(dest).value_or("(none)"), c.left.value_or("(none)"));
        EXPECT_FALSE(fs::exists(temp.path() / "escape.bin"));
        for (auto const& entry : fs::recursive_directory_iterator(folder))
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
}

} // namespace
} // namespace orvane::zip

namespace orvane::zip {
namespace {

struct CountingWriter final : core::ByteWriter {
    std::uint64_t bytes = 0;
    [[nodiscard]] orvane::Status write(std::string_view data) override
    {
        bytes += data.size();
        return {};
    }
};

// Every user of the reader (instance archives, packs, natives) weighs the declared sizes before unpacking: an entry
// that holds more than it declares is refused as soon as it passes its size, and leaves no file of its own.
TEST(ZipReaderUnpack, AnEntryIsBoundToItsDeclaredSize)
{
    orvane::testing::TempDir temp;
    auto const honest = temp.path() / "honest.zip";
    auto const data = incompressible(8192);
    write_archive(honest, { { "data.bin", data } });
    auto const bytes = core::read_file_bytes(honest).value();
    auto const folder = temp.path() / "out";

    for (std::uint32_t const declared : { 1000U, 0U }) {
        auto const lying = temp.path() / fmt::format("declares-{}.zip", declared);
        ASSERT_TRUE(core::write_file_bytes(lying, declaring(bytes, "data.bin", declared)));
        for (auto const existing : { ExistingFile::Refuse, ExistingFile::Truncate, ExistingFile::Replace }) {
            SCOPED_TRACE(fmt::format("declares {}, mode {}", declared, static_cast<int>(existing)));
            fs::remove_all(folder);
            fs::create_directories(folder);
            auto archive = ZipReader::open(lying, "no archive");
            ASSERT_TRUE(archive) << archive.error().message();
            ASSERT_EQ(archive->entries().value().front().declared_size, declared);
            auto const copied = archive->unpack_entry(0, folder, "data.bin", 1 << 20, existing);
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.error().kind(), ErrorKind::InvalidInput);
            EXPECT_EQ(copied.error().text(),
                      fmt::format("the zip entry data.bin holds more than the {} bytes it declares", declared));
            EXPECT_TRUE(fs::is_empty(folder));
        }
        auto archive = ZipReader::open(lying, "no archive");
        ASSERT_TRUE(archive);
        CountingWriter counted;
        EXPECT_FALSE(archive->copy_entry(0, 1 << 20, counted));
        EXPECT_LE(counted.bytes, declared);
    }
    auto archive = ZipReader::open(honest, "no archive");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->read_entry(0, 1 << 20).value_or(""), data);
}

} // namespace
} // namespace orvane::zip

namespace orvane::zip {
namespace {

// An entry comes from outside: a link standing at its path is never written through, whatever the mode; with
// Replace the link itself is replaced.
TEST(ZipReaderUnpack, ALinkAtAnEntrysPathIsNeverWrittenThrough)
{
    orvane::testing::TempDir temp;
    auto const archive_path = temp.path() / "in.zip";
    write_archive(archive_path, { { "mods/a.jar", "from the archive" } });
    auto const outside = temp.path() / "outside.txt";
    auto const folder = temp.path() / "out";

    for (auto const existing : { ExistingFile::Refuse, ExistingFile::Truncate, ExistingFile::Replace }) {
        SCOPED_TRACE(static_cast<int>(existing));
        fs::remove_all(folder);
        fs::create_directories(folder / "mods");
        ASSERT_TRUE(core::write_file_bytes(outside, "the player's"));
        fs::create_symlink(outside, folder / "mods" / "a.jar");
        auto archive = ZipReader::open(archive_path, "no archive");
        ASSERT_TRUE(archive) << archive.error().message();
        auto const copied = archive->unpack_entry(0, folder, "mods/a.jar", 1 << 20, existing);
        EXPECT_EQ(core::read_file_bytes(outside).value_or(""), "the player's");
        if (existing == ExistingFile::Replace) {
            ASSERT_TRUE(copied) << copied.error().message();
            EXPECT_FALSE(fs::is_symlink(folder / "mods" / "a.jar"));
            EXPECT_EQ(core::read_file_bytes(folder / "mods" / "a.jar").value_or(""), "from the archive");
        } else {
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.error().kind(), ErrorKind::Io);
        }
    }
}

} // namespace
} // namespace orvane::zip
