/*
 * Writes a gzip-compressed tar from a list of entries through libarchive. One entry object is
 * reused for the whole list, and each item becomes a header followed by its data, if it has any.
 * Failures end the test program through check.
 */
#include "tar_writer.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>

namespace orvane::testing {

namespace {

// libarchive's error codes are negative and grow worse downwards, so warnings pass. Byte counts
// from archive_write_data are zero or more and pass too.
void check(int status)
{
    if (status < ARCHIVE_WARN)
        std::abort(); // A test cannot run without its archive.
}

unsigned file_type(TarKind kind)
{
    switch (kind) {
    case TarKind::Folder:
        return AE_IFDIR;
    case TarKind::Symlink:
        return AE_IFLNK;
    case TarKind::Fifo:
        return AE_IFIFO;
    // A hard link has no file type of its own in the archive; its link target sets it apart from a
    // regular file.
    case TarKind::File:
    case TarKind::HardLink:
        break;
    }
    return AE_IFREG;
}

} // namespace

void write_tar_gz(std::filesystem::path const& file, std::vector<TarEntry> const& entries)
{
    std::filesystem::create_directories(file.parent_path());
    archive* writer = archive_write_new();
    check(archive_write_add_filter_gzip(writer));
    check(archive_write_set_format_pax_restricted(writer));
    check(archive_write_open_filename(writer, file.c_str()));
    archive_entry* entry = archive_entry_new();
    for (auto const& item : entries) {
        // Without clearing, a link target from an earlier item would carry over to this one.
        archive_entry_clear(entry);
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, file_type(item.kind));
        archive_entry_set_perm(entry, item.mode);
        if (item.kind == TarKind::Symlink)
            archive_entry_set_symlink(entry, item.link.c_str());
        if (item.kind == TarKind::HardLink)
            archive_entry_set_hardlink(entry, item.link.c_str());
        // The header records the size, so it must be known before the header is written. Content
        // given to any other kind is ignored.
        bool const has_data = item.kind == TarKind::File;
        archive_entry_set_size(entry, has_data ? static_cast<la_int64_t>(item.content.size()) : 0);
        check(archive_write_header(writer, entry));
        if (has_data && !item.content.empty())
            check(static_cast<int>(archive_write_data(writer, item.content.data(), item.content.size())));
    }
    archive_entry_free(entry);
    // Closing flushes what is still buffered, so a write error may first appear here; freeing
    // comes after.
    check(archive_write_close(writer));
    archive_write_free(writer);
}

} // namespace orvane::testing
