#include <orvane/core/tree_listing.hpp>

#include "folder_descriptors.hpp"

#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <map>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

CoreError io_error(fs::path const& path)
{
    return CoreError::io(path, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

// Closes the stream, and with it the descriptor it was made from.
struct FolderStream {
    DIR* stream = nullptr;
    FolderStream(FolderStream const&) = delete;
    FolderStream& operator=(FolderStream const&) = delete;
    explicit FolderStream(DIR* opened) : stream(opened) { }
    ~FolderStream()
    {
        if (stream != nullptr)
            ::closedir(stream);
    }
};

class TreeLister {
public:
    explicit TreeLister(fs::path root) : m_root(std::move(root)) { }

    // Takes the descriptor of the open folder `relative`.
    Status list(UniqueFd folder, fs::path const& relative)
    {
        auto const path = m_root / relative;
        FolderStream stream(::fdopendir(folder.get()));
        if (stream.stream == nullptr)
            return fail(io_error(path));
        (void)folder.release(); // The stream owns it now.
        for (;;) {
            errno = 0;
            auto const* item = ::readdir(stream.stream);
            if (item == nullptr) {
                if (errno != 0)
                    return fail(io_error(path));
                return {};
            }
            std::string_view const name(item->d_name);
            if (name == "." || name == "..")
                continue;
            ORVANE_TRY(list_entry(::dirfd(stream.stream), item->d_name, relative / name));
        }
    }

    std::vector<TreeEntry> take() { return std::move(m_entries); }

private:
    Status list_entry(int folder, char const* name, fs::path const& relative)
    {
        auto const path = m_root / relative;
        struct stat status { };
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(io_error(path));
        auto entry = tree_entry_of(relative, status);
        if (entry.kind == TreeEntryKind::Link)
            entry.link_target = ORVANE_TRY(read_link_at(folder, name, path));
        auto const kind = entry.kind;
        m_entries.push_back(std::move(entry));
        if (kind != TreeEntryKind::Folder)
            return {};
        // O_NOFOLLOW: a folder swapped for a link since fstatat fails here rather than lead elsewhere.
        UniqueFd inner(::openat(folder, name, folder_open_flags));
        if (!inner.valid())
            return fail(io_error(path));
        return list(std::move(inner), relative);
    }

    fs::path m_root;
    std::vector<TreeEntry> m_entries;
};

} // namespace

Result<std::vector<TreeEntry>> list_tree(fs::path const& root)
{
    UniqueFd folder(::open(root.c_str(), folder_open_flags));
    if (!folder.valid())
        return fail(io_error(root));
    TreeLister lister(root);
    ORVANE_TRY(lister.list(std::move(folder), fs::path()));
    return lister.take();
}

Status check_tree_holds(fs::path const& root, std::vector<TreeEntry> const& expected)
{
    auto const found = ORVANE_TRY(list_tree(root));
    std::map<fs::path, TreeEntry const*> by_path;
    for (auto const& entry : found)
        by_path.emplace(entry.relative, &entry);
    for (auto const& entry : expected) {
        if (entry.kind == TreeEntryKind::Special)
            continue;
        auto const there = by_path.find(entry.relative);
        if (there == by_path.end() || there->second->kind != entry.kind || there->second->size_bytes != entry.size_bytes
            || there->second->link_target != entry.link_target)
            return fail(CoreError::other(fmt::format("{} does not hold {} as it was written", root.string(),
                                                     entry.relative.string())));
    }
    return {};
}

} // namespace orvane::core
