// The reasons a move into backups refuses or fails that no system error names. They travel as the cause of an Io
// CoreError (its path the entry concerned), so a caller tells them apart by the code, not by reading its text.
#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::core {

enum class BackupMoveErrc {
    // The backup, under its final name, does not hold every entry as it was listed or copied.
    BackupNotAsWritten = 1,
    // The set-aside source was changed while it was moved, or a file of it is held open for writing: another
    // program works in it.
    SourceChanged,
    // The disk answers a folder's rename with success and loses what the folder held.
    RenameLosesFiles,
    // The backup disk holds no links; the path is the link in the source.
    DiskHoldsNoLinks,
    // This user may not remove the entry of the source named (another user's, or marked immutable or append-only),
    // or what the folder named holds (another user's folder): across disks the source would stay after its copy.
    NotRemovable,
};

[[nodiscard]] std::error_category const& backup_move_category() noexcept;

[[nodiscard]] std::error_code make_error_code(BackupMoveErrc reason) noexcept;

} // namespace orvane::core

template <>
struct std::is_error_code_enum<orvane::core::BackupMoveErrc> : std::true_type { };
