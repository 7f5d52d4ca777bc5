// Reading zip archives that come from outside (natives jars, modpacks, instance archives). The file is opened only
// as a regular file and without blocking, every read of an entry is bounded, and an entry reaches the disk only
// through safe_join. libzip stays behind this face.
#pragma once

#include <orvane/core/file_io.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::zip {

// How closely an archive is checked when it is opened. Strict adds libzip's consistency checks of the central
// directory against the local headers, which some hand-made archives fail.
enum class ZipCheck : bool { Plain, Strict };

// What an unpacked entry does to a file already at its path. Nothing is ever written through a link.
enum class ExistingFile : std::uint8_t {
    Refuse, // The file is created new; Io (file exists) when anything stands there.
    Truncate, // The file is written over in place.
    // The entry is written to a temporary of its own beside the path (core::replace_file_atomically) and renamed
    // over it, so no short file ever stands under its name and two programs unpacking one file never collide.
    Replace,
};

struct ZipEntry {
    std::uint64_t index = 0;
    // As stored when it is UTF-8, else read as CP437 and converted.
    std::string name;
    // What the central directory claims; a hostile archive may claim anything, but no read goes past it.
    std::uint64_t declared_size = 0;

    // The name ends in '/' or '\'.
    [[nodiscard]] bool is_folder() const;
};

class ZipReader {
public:
    // Opens `path` for reading. Io naming the path when it cannot be opened; InvalidInput "{path} is not a regular
    // file"; InvalidInput "{not_zip}: {why}" when libzip cannot read it as a zip archive, where an archive whose
    // directory or entries its records place past its end reads "{not_zip}: the archive is cut short: its central
    // directory (4294967296 bytes at offset 359) lies past its end of 1024 bytes", and one whose entry marks a size
    // or offset as 4 GiB or more without the zip64 field that holds it reads "{not_zip}: the archive is damaged: the
    // directory record of its entry number 1 declares its size as 4 GiB or more, but holds no zip64 field with it"
    // (or "the local header of", "compressed size", "offset"). Blocks on the file system; one thread at a time may
    // use the reader.
    [[nodiscard]] static Result<ZipReader> open(std::filesystem::path const& path, std::string_view not_zip,
                                                ZipCheck check = ZipCheck::Plain);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ZipReader(ZipReader const&) = delete;
    ZipReader& operator=(ZipReader const&) = delete;
    ~ZipReader();

    // As the central directory counts them; check it against a limit before listing.
    [[nodiscard]] std::uint64_t entry_count() const;
    // Every entry in archive order. InvalidInput "unreadable zip entry: {why}".
    [[nodiscard]] Result<std::vector<ZipEntry>> entries() const;
    // The index of the entry stored under exactly `name`, the first of several; none when there is no such entry.
    [[nodiscard]] std::optional<std::uint64_t> find(std::string_view name) const;

    // Copies the entry to `out`, stopping one byte past `limit`: a count above `limit` means the entry is larger.
    // An entry is never read past its declared size: InvalidInput "the zip entry {name} holds more than the {size}
    // bytes it declares" as soon as it passes it. InvalidInput "unreadable zip entry: {why}"; what `out` returns.
    // Blocks on the file system.
    [[nodiscard]] Result<std::uint64_t> copy_entry(std::uint64_t index, std::uint64_t limit, core::ByteWriter& out);
    // The entry's bytes, at most `limit` + 1 of them. As copy_entry.
    [[nodiscard]] Result<std::string> read_entry(std::uint64_t index, std::uint64_t limit);
    // Writes the entry, as copy_entry counts it, to safe_join(`folder`, `name`) with mode 0644, making its missing
    // folders. A copy past `limit`, and any failure once writing began, leaves no file of this entry behind (with
    // Replace, the file that stood there stays). PathTraversal for a `name` that leaves `folder`; InvalidInput
    // "unreadable zip entry: {why}"; Io naming the folder or file. Blocks on the file system.
    [[nodiscard]] Result<std::uint64_t> unpack_entry(std::uint64_t index, std::filesystem::path const& folder,
                                                     std::string_view name, std::uint64_t limit,
                                                     ExistingFile existing);

private:
    struct Archive;
    explicit ZipReader(std::unique_ptr<Archive> archive);
    std::unique_ptr<Archive> m_archive;
};

} // namespace orvane::zip
