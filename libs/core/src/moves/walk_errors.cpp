/*
 * Gives the reasons a folder walk stops for a form that fits std::error_code, so they travel
 * beside the system's own errors. make_error_code pairs the reason's number with the single
 * category object, whose message turns it back into a sentence.
 */
#include <orvane/core/walk_errors.hpp>

#include <string>

namespace orvane::core {

namespace {

class WalkCategory final : public std::error_category {
public:
    [[nodiscard]] char const* name() const noexcept override { return "folder walk"; }

    [[nodiscard]] std::string message(int value) const override
    {
        switch (static_cast<WalkErrc>(value)) {
        case WalkErrc::OtherFileSystem:
            return "another file system is mounted here; its files are not the folder's";
        case WalkErrc::MountTableUnreadable:
            return "the kernel's table of mounts could not be read whole, so what is mounted here cannot be told";
        case WalkErrc::FolderIsMountPoint:
            return "this folder is itself a mount point and cannot be moved off it";
        }
        // An error_code can carry any int, so a number outside the enum still needs a text.
        return "unknown folder walk failure";
    }
};

} // namespace

// Categories are compared by address, so every code has to refer to this one object.
std::error_category const& walk_category() noexcept
{
    static WalkCategory const category;
    return category;
}

std::error_code make_error_code(WalkErrc reason) noexcept { return { static_cast<int>(reason), walk_category() }; }

} // namespace orvane::core
