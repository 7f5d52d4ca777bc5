#include <orvane/minecraft/jdk_archive.hpp>

#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/utf8.hpp>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::minecraft {

namespace {

namespace fs = std::filesystem;
using core::CoreError;

constexpr std::size_t max_name_bytes = 1024;

struct ReaderFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

std::error_code errno_code(int value)
{
    return { value != 0 ? value : EIO, std::generic_category() };
}

std::string reader_error(archive* reader)
{
    char const* text = archive_error_string(reader);
    return text != nullptr ? text : "unknown error";
}

// The descriptor is opened here, not by libarchive, so a missing or unreadable file is an Io error naming it.
Result<Reader> open_reader(fs::path const& file, core::UniqueFd& fd)
{
    fd.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return fail(CoreError::io(file, errno_code(errno)));
    Reader reader(archive_read_new());
    if (!reader)
        return fail(CoreError::other("out of memory opening the downloaded JDK"));
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_fd(reader.get(), fd.get(), 64 * 1024) != ARCHIVE_OK)
        return fail(CoreError::invalid_input(
            fmt::format("the downloaded JDK is not a tar.gz archive: {}", reader_error(reader.get()))));
    return reader;
}

// Moves to the next entry; nullptr at the end. The first header failing means the file is no tar.gz at all.
Result<archive_entry*> next_entry(archive* reader, bool first)
{
    archive_entry* entry = nullptr;
    auto const status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF)
        return nullptr;
    if (status < ARCHIVE_WARN)
        return fail(CoreError::invalid_input(
            first ? fmt::format("the downloaded JDK is not a tar.gz archive: {}", reader_error(reader))
                  : fmt::format("unreadable JDK archive entry: {}", reader_error(reader))));
    return entry;
}

// Counted in a pass of its own so that an archive over the limit leaves nothing behind.
Status check_entry_count(fs::path const& file, core::UnpackLimits const& limits)
{
    core::UniqueFd fd;
    auto const reader = ORVANE_TRY(open_reader(file, fd));
    for (std::uint64_t count = 0;; ++count) {
        auto* const entry = ORVANE_TRY(next_entry(reader.get(), count == 0));
        if (entry == nullptr)
            return {};
        if (count + 1 > limits.max_entries)
            return fail(CoreError::invalid_input("the downloaded JDK has too many entries"));
        if (archive_read_data_skip(reader.get()) < ARCHIVE_WARN)
            return fail(CoreError::invalid_input(
                fmt::format("unreadable JDK archive entry: {}", reader_error(reader.get()))));
    }
}

std::vector<std::string_view> split_parts(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto const slash = text.find('/', start);
        parts.push_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            return parts;
        start = slash + 1;
    }
}

// Stricter than safe_join alone: a leading or doubled slash, a "." part and a drive-like ':' are refused too, so
// one entry name has exactly one meaning.
Status check_entry_name(std::string const& name)
{
    if (name.empty() || name.size() > max_name_bytes)
        return fail(CoreError::path_traversal(name));
    for (auto const part : split_parts(name)) {
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos)
            return fail(CoreError::path_traversal(name));
    }
    return {};
}

// A link may climb only with leading "../" parts, and no higher than the folder it sits in, then descend by plain
// names. Since no entry is written through a link, every link sits in a real folder, and following any chain of
// such links never leaves the target.
bool link_stays_inside(std::string const& name, std::string_view link)
{
    if (link.empty() || link.starts_with('/') || link.find('\\') != std::string_view::npos)
        return false;
    auto const depth = split_parts(name).size() - 1;
    std::size_t climbs = 0;
    bool descending = false;
    for (auto const part : split_parts(link)) {
        if (part == "..") {
            if (descending)
                return false;
            ++climbs;
        } else if (!part.empty() && part != ".") {
            descending = true;
        }
    }
    return climbs <= depth;
}

// Creates the entry's parent folders and refuses to pass through a link, which could lead out of the target.
class FolderMaker {
public:
    explicit FolderMaker(fs::path target) : m_target(std::move(target)) { }

    Status ensure_parents(fs::path const& dest, std::string const& name)
    {
        auto folder = m_target;
        auto const relative = dest.parent_path().lexically_relative(m_target);
        for (auto const& part : relative) {
            if (part == ".")
                continue;
            folder /= part;
            if (m_made.contains(folder))
                continue;
            std::error_code ec;
            auto const status = fs::symlink_status(folder, ec);
            if (status.type() == fs::file_type::not_found) {
                fs::create_directory(folder, ec);
                if (ec)
                    return fail(CoreError::io(folder, ec));
            } else if (status.type() == fs::file_type::symlink) {
                return fail(CoreError::invalid_input(fmt::format("{} would be written through a link", name)));
            } else if (status.type() != fs::file_type::directory) {
                return fail(CoreError::io(folder, ec ? ec : std::make_error_code(std::errc::not_a_directory)));
            }
            m_made.insert(folder);
        }
        return {};
    }

private:
    fs::path m_target;
    std::set<fs::path> m_made;
};

// A link left by an earlier unpack is replaced, never written through.
Status remove_old_link(fs::path const& dest)
{
    std::error_code ec;
    if (fs::symlink_status(dest, ec).type() == fs::file_type::symlink && !fs::remove(dest, ec))
        return fail(CoreError::io(dest, ec));
    return {};
}

Status write_file(archive* reader, archive_entry* entry, std::string const& name, fs::path const& dest,
                  core::UnpackLimits const& limits, core::UnpackBudget& budget)
{
    ORVANE_TRY(remove_old_link(dest));
    core::UniqueFd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return fail(CoreError::io(dest, errno_code(errno)));
    std::array<char, 64 * 1024> buffer {};
    std::uint64_t copied = 0;
    while (copied <= limits.max_entry_bytes) {
        auto const read = archive_read_data(reader, buffer.data(), buffer.size());
        if (read < 0)
            return fail(
                CoreError::invalid_input(fmt::format("unreadable JDK archive entry: {}", reader_error(reader))));
        if (read == 0)
            break;
        for (std::size_t done = 0; done < static_cast<std::size_t>(read);) {
            auto const wrote = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(read) - done);
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return fail(CoreError::io(dest, errno_code(errno)));
            }
            done += static_cast<std::size_t>(wrote);
        }
        copied += static_cast<std::uint64_t>(read);
    }
    if (copied > limits.max_entry_bytes) {
        out.reset();
        core::remove_ignoring_failure(dest);
        return fail(core::entry_too_large(name));
    }
    // Execute bits matter (bin/java); setuid, setgid and sticky never come from a download. A disk that keeps no
    // modes shows the execute bits already.
    ORVANE_TRY(core::set_file_mode(out.get(), dest, static_cast<fs::perms>(archive_entry_perm(entry) & 0777),
                                   core::Privacy::Ordinary));
    // The file that crosses the total stays.
    return budget.count(name, copied);
}

// A link the disk refused: FAT and exFAT hold none.
struct RefusedLink {
    std::string name;
    fs::path dest;
    fs::path leads_to;
};

// Where the disk refuses it, the link is set aside in `refused`, to be laid down as a copy of its file.
Status write_link(archive_entry* entry, std::string const& name, fs::path const& dest,
                  std::vector<RefusedLink>& refused)
{
    char const* raw = archive_entry_symlink(entry);
    std::string_view const link = raw != nullptr ? raw : "";
    if (!link_stays_inside(name, link))
        return fail(CoreError::invalid_input(fmt::format("{} links outside the JDK", name)));
    std::error_code ec;
    auto const existing = fs::symlink_status(dest, ec).type();
    if ((existing == fs::file_type::symlink || existing == fs::file_type::regular) && !fs::remove(dest, ec))
        return fail(CoreError::io(dest, ec));
    fs::create_symlink(fs::path(std::string(link)), dest, ec);
    if (ec && core::refuses_links(ec)) {
        refused.push_back({ name, dest, (dest.parent_path() / std::string(link)).lexically_normal() });
        return {};
    }
    if (ec)
        return fail(CoreError::io(dest, ec));
    return {};
}

// Each refused link becomes a copy of the file it leads to, counted against the unpack's total. It waits for the
// whole archive, since a link may come before its file, and a link to another refused link waits for that one's
// copy. A link to a folder, or to nothing the JDK holds, cannot be held there.
Status copy_refused_links(std::vector<RefusedLink> links, core::UnpackBudget& budget)
{
    while (!links.empty()) {
        std::vector<RefusedLink> waiting;
        for (auto& link : links) {
            std::error_code ec;
            auto const kind = fs::symlink_status(link.leads_to, ec).type();
            if (kind == fs::file_type::not_found) {
                waiting.push_back(std::move(link));
                continue;
            }
            if (kind == fs::file_type::directory)
                return fail(CoreError::invalid_input(
                    fmt::format("{} links to a folder, which this disk cannot hold as a link", link.name)));
            if (kind != fs::file_type::regular)
                return fail(CoreError::invalid_input(fmt::format(
                    "{} links to no file of the JDK, which this disk cannot hold as a link", link.name)));
            auto const size = fs::file_size(link.leads_to, ec);
            if (ec)
                return fail(CoreError::io(link.leads_to, ec));
            ORVANE_TRY(budget.count(link.name, size));
            ORVANE_TRY(core::copy_regular_file(link.leads_to, link.dest));
        }
        if (waiting.size() == links.size())
            return fail(CoreError::invalid_input(fmt::format(
                "{} links to no file of the JDK, which this disk cannot hold as a link", waiting.front().name)));
        links = std::move(waiting);
    }
    return {};
}

Result<std::string> entry_name(archive_entry* entry)
{
    char const* raw = archive_entry_pathname(entry);
    if (raw == nullptr)
        return fail(CoreError::invalid_input("unreadable entry name: not valid text in the archive's encoding"));
    std::string name(raw);
    if (!core::is_valid_utf8(name))
        return fail(CoreError::invalid_input(fmt::format("unreadable entry name: {}", core::utf8_lossy(name))));
    return name;
}

Status extract_entries(fs::path const& file, fs::path const& target, core::UnpackLimits const& limits)
{
    core::UniqueFd fd;
    auto const reader = ORVANE_TRY(open_reader(file, fd));
    ORVANE_TRY(core::create_folders(target));
    FolderMaker folders(target);
    core::UnpackBudget budget(limits, "the downloaded JDK expands beyond the size limit");
    std::vector<RefusedLink> refused_links;
    for (bool first = true;; first = false) {
        auto* const entry = ORVANE_TRY(next_entry(reader.get(), first));
        if (entry == nullptr)
            return copy_refused_links(std::move(refused_links), budget);
        auto name = ORVANE_TRY(entry_name(entry));
        auto const type = archive_entry_filetype(entry);
        if (name.ends_with('/') || name.ends_with('\\') || type == AE_IFDIR)
            continue;
        std::replace(name.begin(), name.end(), '\\', '/');
        ORVANE_TRY(check_entry_name(name));
        // Entry names come from the download: safe_join keeps every one of them inside the target.
        auto const dest = ORVANE_TRY(core::safe_join(target, name));
        bool const plain_file = type == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
        if (!plain_file && type != AE_IFLNK)
            return fail(CoreError::invalid_input(
                fmt::format("{} is a hard link, device or pipe, which a JDK does not hold", name)));
        ORVANE_TRY(folders.ensure_parents(dest, name));
        if (plain_file)
            ORVANE_TRY(write_file(reader.get(), entry, name, dest, limits, budget));
        else
            ORVANE_TRY(write_link(entry, name, dest, refused_links));
    }
}

} // namespace

Result<fs::path> extract_jdk_archive(fs::path const& archive, fs::path const& target, std::string_view release_name,
                                     core::UnpackLimits const& limits)
{
    ORVANE_TRY(check_entry_count(archive, limits));
    ORVANE_TRY(extract_entries(archive, target, limits));
    auto const release = ORVANE_TRY(core::safe_join(target, release_name));
    for (auto const& java : { release / "bin" / "java", target / "bin" / "java" }) {
        std::error_code ec;
        if (fs::is_regular_file(java, ec))
            return java;
    }
    return fail(CoreError::not_found("java inside the downloaded JDK"));
}

} // namespace orvane::minecraft
