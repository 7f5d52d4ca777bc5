// The journal of moves into backups: each move writes a record of what it will set aside and where it copies
// before its first rename, and holds a lock on it while it runs. The next start settles only what its own data
// folder recorded and no running process holds, so a name that merely looks like a move's is never touched.
#pragma once

#include "disk_sync.hpp"

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <filesystem>
#include <functional>
#include <string>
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
};

// The paths a record names, resolved under the data folder.
struct MovePaths {
    std::filesystem::path source; // <parent>/<name>
    std::filesystem::path deleting; // <parent>/.<name>.deleting-<token>: the source set aside.
    std::filesystem::path removing; // <parent>/.<name>.removing-<token>: the same once its copy is whole.
    std::filesystem::path copying; // <backups>/.<wanted>.copying-<token>: a copy on its way.
    std::filesystem::path wanted; // <backups>/<wanted>
};

// InvalidInput when the token or a name is not one plain component, PathTraversal when a folder of the record leaves
// the data folder (a record edited by hand). Pure.
[[nodiscard]] Result<MovePaths> move_paths(DataLayout const& layout, MoveRecord const& record);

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

    // The move left nothing to settle: its record goes, flushed. A failure is logged; the next start then finds
    // nothing the record names and removes it.
    void finish();

private:
    UniqueFd m_fd;
    struct stat m_held { };
    std::filesystem::path m_file;
    MoveRecord m_record;
};

// Records the move of `source` into a backup at `wanted` under a fresh token, written and flushed (the file and
// its folder), and locked. The records' folder, when missing, is made as create_flushed_own_folders makes it.
// PathTraversal when either path lies outside the data folder; Io with the record's path. Blocks on the file
// system.
[[nodiscard]] Result<HeldMoveRecord> record_move(DataLayout const& layout, std::filesystem::path const& source,
                                                 std::filesystem::path const& wanted, FolderFlushed const& flushed);

// Hands each record of the data folder that no running process holds to `settle`, locked, and removes it when
// `settle` answers true (nothing is left to settle). A record held by a running process is passed over; one that
// cannot be read is left and logged. What a move killed before its record was in place left is removed: that move
// had renamed nothing. Blocks on the file system.
void settle_move_records(DataLayout const& layout, std::function<bool(HeldMoveRecord& held)> const& settle);

} // namespace orvane::core
