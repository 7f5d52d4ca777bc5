// The journal of moves into backups: each move writes a record of what it will set aside and where it copies
// before its first rename, and holds a lock on it while it runs. The next start settles only what its own data
// folder recorded and no running process holds, so a name that merely looks like a move's is never touched.
#pragma once

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>

namespace orvane::core {

// One move, every path relative to the data folder (it may be moved between starts), every name one component.
struct MoveRecord {
    std::string token; // The six random characters every name of the move carries.
    std::string parent; // The folder the source lies in (instances, servers).
    std::string name; // The source's own name there.
    std::string backups; // The folder its backup goes to (backups/instances, backups/servers).
    std::string wanted; // The backup's name there, before "-2", "-3", ... when it is taken.
    // The copy's identity, once it was made: only that entry at the `.copying` name is the move's to remove.
    std::optional<std::uint64_t> copy_device;
    std::optional<std::uint64_t> copy_inode;
    // The identity of the folder a rename is being tried on beside the source, while it stands. A record written
    // before the one in the backups folder had fields of its own names that one here too.
    std::optional<std::uint64_t> probe_device;
    std::optional<std::uint64_t> probe_inode;
    // The same for the folder a rename is tried on in the backups folder: one that could not be removed beside the
    // source stays recorded while this one is tried.
    std::optional<std::uint64_t> backup_probe_device;
    std::optional<std::uint64_t> backup_probe_inode;
};

// An entry this move made, known by its identity: what another program put at its name since is not its to take.
struct MadeEntry {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
};

// Where a move tries a rename first: beside the source, and in the backups folder, which may lie on another disk.
enum class ProbeSite : std::uint8_t { Source, Backups };

// The paths a record names, resolved under the data folder.
struct MovePaths {
    std::filesystem::path source; // <parent>/<name>
    std::filesystem::path deleting; // <parent>/.<name>.deleting-<token>: the source set aside.
    std::filesystem::path removing; // <parent>/.<name>.removing-<token>: the same once its copy is whole.
    std::filesystem::path copying; // <backups>/.<wanted>.copying-<token>: a copy on its way.
    std::filesystem::path wanted; // <backups>/<wanted>
    std::filesystem::path probing; // <parent>/.<name>.probing-<token>: where a rename is tried first.
    std::filesystem::path backup_probing; // <backups>/.<wanted>.probing-<token>: the same on the backups' disk.
};

// A record names its folders by their place in the data folder, and only the data folder's own folders a move goes
// from or to: `instances` or `servers` as `parent`, `backups/instances` or `backups/servers` as `backups`. A link the
// player placed at one of those is followed; every name the record gives in them is one component, acted on as a
// name and never followed. InvalidInput when the token or a name is not one plain component, or a folder is none of
// those (a record edited by hand, or another program's). Pure.
[[nodiscard]] Result<MovePaths> move_paths(DataLayout const& layout, MoveRecord const& record);

// The `.probing` name a move gives the folder it tries a rename on at `site`.
[[nodiscard]] inline std::filesystem::path const& probing_path(MovePaths const& paths, ProbeSite site)
{
    return site == ProbeSite::Source ? paths.probing : paths.backup_probing;
}

// The move's copy, when its identity is recorded and the `.copying` name still leads to it as a name.
[[nodiscard]] std::optional<MadeEntry> recorded_copy(MoveRecord const& record, MovePaths const& paths);

// The folder the move tries a rename on at `site`, when its identity is recorded and its `.probing` name still
// leads to it as a name: only that folder is the move's to remove.
[[nodiscard]] std::optional<MadeEntry> recorded_probe(MoveRecord const& record, MovePaths const& paths,
                                                      ProbeSite site);

// A record on disk and the lock on it, held until this goes. The record stays for the next start unless finish()
// removed it: whatever ends a move early leaves it to be settled.
class HeldMoveRecord {
public:
    // `fd` holds the lock on `file`, which `held` (its fstat) is.
    HeldMoveRecord(UniqueFd fd, struct stat const& held, std::filesystem::path file, MoveRecord record)
        : m_fd(std::move(fd)), m_held(held), m_file(std::move(file)), m_record(std::move(record))
    {
    }

    [[nodiscard]] MoveRecord const& record() const { return m_record; }

    // Writes the copy's identity into the record, which replaces the old one whole, flushed, and stays held
    // throughout. Io with the record's path.
    [[nodiscard]] Status record_copy(MadeEntry const& copy);

    // The same for the folder a rename is tried on at `site`, before anything goes into it; nothing once it is gone
    // again. The other site's identity stays as it is.
    [[nodiscard]] Status record_probe(ProbeSite site, std::optional<MadeEntry> const& probe);

    // The move left nothing to settle: its record goes, flushed. A failure is logged; the next start then finds
    // nothing the record names and removes it.
    void finish();

private:
    // Replaces the record on disk with `record`, as record_copy says.
    [[nodiscard]] Status rewrite(MoveRecord record);

    UniqueFd m_fd;
    struct stat m_held { };
    std::filesystem::path m_file;
    MoveRecord m_record;
};

// Records the move of `source` into a backup at `wanted` under a fresh token, written and flushed (the file and
// its folder), and locked before it has a name any start can see (`seams.record_opened` is called in between). The
// records' folder, when missing, is made as create_flushed_own_folders makes it, and is never used through a link.
// PathTraversal when either path lies outside the data folder; InvalidInput as move_paths; Io with the record's
// path, or with the records' folder ("Too many levels of symbolic links" for a link there). Blocks on the file
// system.
[[nodiscard]] Result<HeldMoveRecord> record_move(DataLayout const& layout, std::filesystem::path const& source,
                                                 std::filesystem::path const& wanted, BackupMoveSeams const& seams);

// A record's file name is its token and this: "<token>.move".
inline constexpr std::string_view move_record_suffix = ".move";
// A record being written where the disk has no unnamed files: ".<token>.move.tmp".
inline constexpr std::string_view unfinished_record_suffix = ".move.tmp";

// The open record file `fd` of `file`, locked by this process and still at its name; nothing while a running move
// holds it, or when it went meanwhile. Any thread.
[[nodiscard]] std::optional<struct stat> hold_if_free(int fd, std::filesystem::path const& file);

// Hands each record of the data folder that no running process holds to `settle`, locked, and removes it when `settle`
// answers true (nothing is left to settle). A record held by a running process is passed over; one that cannot be read
// (a link, a FIFO, a folder, a text that is no record) is left and logged with its path. The records' folder is never
// read through a link: a link there is logged and nothing is done. What a move killed while it wrote its record, or
// rewrote it, left there is removed (remove_if_leftover): that names nothing it renamed. Blocks on the file system.
void settle_move_records(DataLayout const& layout, std::function<bool(HeldMoveRecord& held)> const& settle);

} // namespace orvane::core
