/*
 * Lets the reasons a backup move can fail travel as std::error_code: make_error_code pairs the
 * enum's number with the one category object, whose message() turns that number back into a
 * sentence.
 */
#include <orvane/core/backup_move_errors.hpp>

#include <string>

namespace orvane::core {

namespace {

class BackupMoveCategory final : public std::error_category {
public:
    [[nodiscard]] char const* name() const noexcept override { return "backup move"; }

    [[nodiscard]] std::string message(int value) const override
    {
        switch (static_cast<BackupMoveErrc>(value)) {
        case BackupMoveErrc::BackupNotAsWritten:
            return "the backup does not hold what was copied";
        case BackupMoveErrc::SourceChanged:
            return "another program changed the folder while it was moved, or is writing in it";
        case BackupMoveErrc::RenameLosesFiles:
            return "this disk loses what a renamed folder holds";
        case BackupMoveErrc::DiskHoldsNoLinks:
            return "the backup disk cannot hold links";
        case BackupMoveErrc::NotRemovable:
            return "this user may not remove it: another user's, or marked immutable or append-only";
        }
        // An error_code can pair any int with this category, so a number that no case matches ends
        // here.
        return "unknown backup move failure";
    }
};

} // namespace

std::error_category const& backup_move_category() noexcept
{
    // Error categories compare by address, so every code must refer to this one object.
    static BackupMoveCategory const category;
    return category;
}

std::error_code make_error_code(BackupMoveErrc reason) noexcept
{
    return { static_cast<int>(reason), backup_move_category() };
}

} // namespace orvane::core
