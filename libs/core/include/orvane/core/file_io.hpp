// Whole-file reads and writes of the launcher's small documents. A document is never left half-written under its
// final name: it is written to a temporary sibling and renamed into place.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace orvane::core {

// The largest document the launcher reads into memory, from a file or from the network: far above any real one
// (the largest asset index is a few MiB), and far below what would exhaust memory.
inline constexpr std::size_t max_document_bytes = 64 << 20;

// The file's bytes, at most `max_bytes` of them. Read to its end rather than by its size, so /proc and /sys
// files (which report 0) read whole. Io with the path. Blocks on the file system.
[[nodiscard]] Result<std::string> read_file_bytes(std::filesystem::path const& file,
                                                  std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// A regular file open for reading, and its size and permission bits when it was opened.
struct RegularFile {
    UniqueFd fd;
    std::uint64_t size = 0;
    std::filesystem::perms mode = std::filesystem::perms::none;
};

// `file` opened for reading only when it is a regular file. It is opened without blocking, so a FIFO in its place
// cannot hang the caller. InvalidInput "{path} is not a regular file"; Io with the path. Blocks on the file system.
[[nodiscard]] Result<RegularFile> open_regular_file(std::filesystem::path const& file);

// Hands what is left of the open file `fd` to `take`, in blocks of up to 64 KiB, until its end or the first failure
// (which is returned). Io with `path`, which only names the file in errors. Blocks on the file system.
[[nodiscard]] Status read_blocks(int fd, std::filesystem::path const& path,
                                 std::function<Status(std::string_view block)> const& take);

// A document the launcher keeps itself (instance.json, version documents, asset indexes, caches), read only when
// it is a regular file of at most `max_bytes`: it is opened without blocking, so a FIFO in its place cannot hang
// the caller, and a link to a device or an oversized file cannot exhaust memory. InvalidInput "{path} is not a
// regular file", "{path} is larger than {max_bytes} bytes"; Io with the path. Blocks on the file system.
[[nodiscard]] Result<std::string> read_document_file(std::filesystem::path const& file,
                                                     std::size_t max_bytes = max_document_bytes);

// Creates `folder` and its missing parents; an existing folder is fine. Io with the folder. Blocks on the file system.
[[nodiscard]] Status create_folders(std::filesystem::path const& folder);

// What an opening for writing does with the bytes a file already holds.
enum class ExistingBytes : bool { Dropped, Kept };

// `file` opened for writing at its end, created with mode 0644 when missing. A link at its name is never followed
// and only a regular file is taken (it is opened without blocking, so a FIFO put there cannot hang the caller), so
// a name another program swapped never leads the write elsewhere. Every write lands at the end, so two writers'
// whole lines never overwrite each other. InvalidInput "{path} is not a regular file"; Io with the path (a link:
// "Too many levels of symbolic links"). Blocks on the file system.
[[nodiscard]] Result<UniqueFd> open_for_appending(std::filesystem::path const& file, ExistingBytes existing);

// A file the launcher keeps for itself (its logs), opened for writing at its end as open_for_appending opens it,
// created with mode 0644 when missing. Its name is the launcher's, so what another program put there is not a
// reason to stop: a link (symbolic, or a second name of another file), a FIFO or a socket at the name is removed as
// a name (what a link leads to stays untouched) and a fresh regular file is created in its place, never following a
// link and never taking a name created meanwhile. A folder or a device there is never emptied: InvalidInput
// "{path} is a folder", "{path} is not a regular file"; Other "{path} keeps changing" when another program takes
// the name again at every try; Io with the path. Blocks on the file system.
[[nodiscard]] Result<UniqueFd> open_own_file(std::filesystem::path const& file, ExistingBytes existing);

// Creates or empties `file` and writes `bytes` whole, as open_for_appending opens it. Errors of open_for_appending
// and Io with the path. Blocks on the file system.
[[nodiscard]] Status write_file_bytes(std::filesystem::path const& file, std::string_view bytes);

// Whether written bytes are forced to disk before the call returns.
enum class FlushToDisk : std::uint8_t { No, Yes };

// What a file's mode must keep from group and others where a disk cannot: FAT, exFAT and NTFS disks mounted to be
// shared with another system show every file as 0777 (umask=000) or 0755 and refuse any change of mode.
enum class Privacy : std::uint8_t {
    // Its mode where the disk keeps modes; elsewhere the one the disk shows stands.
    Ordinary,
    // Ciphertext kept owner-only where the disk keeps modes. Its key stays private in the user's own folder, so the
    // file may lie where others can read it.
    Sealed,
    // Owner-only in the clear: refused, before any of its bytes are written, where the disk would let group or
    // others read or write it. Owner and execute bits shown beyond its mode reveal nothing.
    Private,
};

// Gives the open file `fd` exactly `mode`, whatever the umask. Where the disk refuses any change of mode (EPERM in
// the kernel's FAT, exFAT and NTFS drivers, ENOSYS or EOPNOTSUPP through FUSE), the mode it shows stands, unless
// `privacy` refuses it: Io with `path` and the refusal then. Io with `path` for any other failure. Blocks on the
// file system.
[[nodiscard]] Status set_file_mode(int fd, std::filesystem::path const& path, std::filesystem::perms mode,
                                   Privacy privacy);

// Copies the regular file `from` to `to` with its permission bits, replacing a file of that name; a link at `to` is
// refused, never followed. A disk that keeps no modes shows its own, and that stands (Privacy::Ordinary): copies
// are of the player's files, and Java writes a world's own files owner-only through its temporary files, so an
// owner-only mode says nothing of a secret. InvalidInput "{from} is not a regular file"; Io naming the file that
// failed with the cause ("No space left on device" for a full disk), `to` then holding part of the bytes. Blocks on
// the file system.
// With FlushToDisk::Yes the bytes are forced to disk through the copy's own descriptor before it is closed.
[[nodiscard]] Status copy_regular_file(std::filesystem::path const& from, std::filesystem::path const& to,
                                       FlushToDisk flush = FlushToDisk::No);

// Removes `file` if it is there, for clean-up on a path that already fails or has succeeded: a file that cannot be
// removed changes nothing the caller reports. Blocks on the file system.
void remove_ignoring_failure(std::filesystem::path const& file);

// Where a file's text goes, a piece at a time.
class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    [[nodiscard]] virtual Status write(std::string_view bytes) = 0;
};

// Writes each piece whole straight to the descriptor. Io with `path`. Blocks on the file system.
class FdWriter final : public ByteWriter {
public:
    FdWriter(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) { }
    [[nodiscard]] Status write(std::string_view bytes) override;

private:
    int m_fd;
    std::filesystem::path m_path;
};

// The step of a replacement that failed: making the temporary file, giving it its mode and bytes, forcing it to
// disk, renaming it over the file.
enum class ReplaceStep : std::uint8_t { Create, Write, Sync, Rename };

struct ReplaceFailure {
    ReplaceStep step;
    // Io with the temporary path (the file's for Rename), or what `fill` returned; Other "too many temporary
    // files exist" when no temporary name is free.
    CoreError error;
};

using ReplaceStatus = tl::expected<void, ReplaceFailure>;

// Gets the open descriptor of the temporary file and its path.
using FileFill = std::function<Status(int fd, std::filesystem::path const& temporary)>;

// The one way a file is replaced whole: `fill` writes a new temporary sibling of `file`, which gets exactly `mode`
// as set_file_mode gives it (a file that `privacy` keeps from a disk that would show it to others fails at Write,
// before any of its bytes are written), is forced to disk and renamed over `file`. Readers see the old file or the
// new one, a crash leaves one of them whole, and on any failure the old file is unchanged and the temporary file is
// gone. The temporary name is the file's name, a dot, six random letters or digits and ".tmp"
// ("instance.json.x7Qa2b.tmp"), taken only while nothing has that name: two writers of one file, in one program or
// two, never share one, a link placed there is never followed, and the leftover of a killed writer is never
// touched. Blocks on the file system.
[[nodiscard]] ReplaceStatus replace_file_atomically(std::filesystem::path const& file, std::filesystem::perms mode,
                                                    Privacy privacy, FileFill const& fill);

// Where a replacement's temporary sibling is made: `prefix` (a path in the file's folder), six random letters or
// digits, then `suffix`. The games name theirs ".tmp" and the six characters, as their saves always have.
struct TemporaryPattern {
    std::filesystem::path prefix;
    std::string suffix;
};

// replace_file_atomically with the temporary named by `temporary`.
[[nodiscard]] ReplaceStatus replace_file_atomically(std::filesystem::path const& file,
                                                    TemporaryPattern const& temporary, std::filesystem::perms mode,
                                                    Privacy privacy, FileFill const& fill);
[[nodiscard]] ReplaceStatus replace_file_atomically(std::filesystem::path const& file, std::filesystem::perms mode,
                                                    Privacy privacy, std::string_view bytes);

// A launcher document's permissions: the owner writes, everyone reads.
inline constexpr auto document_mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
    | std::filesystem::perms::group_read | std::filesystem::perms::others_read;

// Replaces `file` with `bytes`, mode 0644, as replace_file_atomically. Io with the path that failed.
[[nodiscard]] Status replace_file(std::filesystem::path const& file, std::string_view bytes);

// replace_file, unless `file` already holds exactly `bytes`: a document saved again unchanged (a reinstall's, a
// refreshed cache's) then costs a read rather than a sync. Errors as replace_file.
[[nodiscard]] Status replace_file_if_changed(std::filesystem::path const& file, std::string_view bytes);

// Writes `bytes` as the new file `file`, mode 0644, through a temporary sibling published only while nothing stands
// at its name, in one step: whatever is there already (a file, a folder, a link) is left as it is, and never
// written through. AlreadyExists with the path then; Io with the path that failed. Blocks on the file system.
[[nodiscard]] Status create_file(std::filesystem::path const& file, std::string_view bytes);

// Renames `from` to `to` only while nothing stands at `to`, in one step, so a name taken meanwhile by another
// writer is never overwritten: AlreadyExists with `to` then. Io with `from` for other failures. Where the file
// system refuses that kind of rename (NFS, many FUSE file systems, older kernels), a file gets `to` as a second name
// and loses `from`, which never replaces either. A folder, and a file where second names are refused too (exFAT,
// FAT), is renamed once nothing stands at `to`: the rename itself still fails onto a non-empty folder, and only what
// another program makes at `to` in the moment between the look and the rename could be replaced. Blocks on the
// file system.
[[nodiscard]] Status rename_no_replace(std::filesystem::path const& from, std::filesystem::path const& to);

// Whether `error`, a link's creation's, is the disk refusing links: FAT and exFAT answer EPERM or EOPNOTSUPP, and
// through FUSE ENOSYS. Pure.
[[nodiscard]] bool refuses_links(std::error_code error) noexcept;

// Copies the regular file `from` (opened without blocking) to the new file `to`: its bytes and mode go to a
// temporary sibling of `to`, forced to disk and published only while nothing stands at `to`, so `to` is whole or
// absent and never replaced, and a disk that keeps no modes is no failure (as copy_regular_file). InvalidInput
// "{from} is not a regular file"; AlreadyExists with `to`; Io naming the file that failed. Blocks on the file system.
[[nodiscard]] Status copy_file_no_replace(std::filesystem::path const& from, std::filesystem::path const& to);

// Moves the regular file `from` to `to` only while nothing stands at `to`, as rename_no_replace. When the two are
// on different file systems (a folder the player linked to another disk), the bytes and mode are copied to a
// temporary sibling of `to`, forced to disk and published without replacing, then `from` is removed; on a failure
// `from` stays and nothing is left beside `to`. Errors as rename_no_replace, and those of the copy. Blocks on the
// file system.
[[nodiscard]] Status move_file_no_replace(std::filesystem::path const& from, std::filesystem::path const& to);

} // namespace orvane::core
