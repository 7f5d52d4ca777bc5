#include "commands/system/system_commands.hpp"

#include <orvane/core/paths.hpp>

#include <filesystem>
#include <system_error>

namespace orvane::launcher {

namespace fs = std::filesystem;
using core::CoreError;

namespace {

// The folder to show for `requested`, which already lies inside `root` as written. Links are resolved first,
// so a link in the data folder cannot lead the opener elsewhere, and a file (or anything else that is not a
// folder) gives way to its containing folder: the opener must only ever show a folder, never run a file's
// default handler. PathTraversal with the text as given; Io when the path or the root cannot be resolved.
Result<fs::path> resolve_folder(fs::path const& root, fs::path const& requested, std::string const& text)
{
    std::error_code error;
    auto const real_root = fs::canonical(root, error);
    if (error)
        return fail(CoreError::io(root, error));
    auto target = fs::canonical(requested, error);
    if (error)
        return fail(CoreError::io(requested, error));
    if (!core::is_inside_dir(real_root, target))
        return fail(CoreError::path_traversal(text));
    if (!fs::is_directory(target, error))
        target = target.parent_path(); // Inside the root: `target` lies strictly below the (folder) root.
    return target;
}

} // namespace

CommandResult<void> open_folder(AppState const& state, FolderOpener& opener, args::OpenFolder const& args)
{
    fs::path const requested(args.path);
    if (!core::is_inside_dir(state.layout.root, requested))
        return core_rejection(CoreError::path_traversal(args.path));
    auto folder = resolve_folder(state.layout.root, requested, args.path);
    if (!folder) {
        if (folder.error().kind() == core::ErrorKind::PathTraversal)
            return core_rejection(std::move(folder).error());
        return tl::unexpected(command_error_msg("open_failed", folder.error().message()));
    }
    if (auto opened = opener.open_folder(*folder); !opened)
        return tl::unexpected(command_error_msg("open_failed", opened.error().message()));
    return {};
}

} // namespace orvane::launcher
