// Owners of libzip's reading handles, for every reader of archives: an archive opened for reading is discarded,
// never written back, and an entry is closed once.
#pragma once

#include <zip.h>

#include <memory>

namespace orvane::minecraft {

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipEntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipEntryCloser>;

} // namespace orvane::minecraft
