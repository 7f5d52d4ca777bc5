/*
 * Queues each name and content pair on a libzip archive; the file itself is written only when
 * zip_close runs at the end.
 */
#include "zip_writer.hpp"

#include <zip.h>

#include <cstdlib>

namespace orvane::testing {

void write_zip(std::filesystem::path const& file, std::vector<std::pair<std::string, std::string>> const& entries)
{
    std::filesystem::create_directories(file.parent_path());
    int error = 0;
    // ZIP_TRUNCATE drops the entries of an archive already at this path.
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        std::abort();
    for (auto const& [name, content] : entries) {
        if (name.ends_with('/')) {
            if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                std::abort();
            continue;
        }
        // The buffer lives in `entries` until zip_close has written it.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        // A successful add hands `source` to the archive, so it is not freed here; a repeated name
        // fails without ZIP_FL_OVERWRITE and aborts.
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
            std::abort();
    }
    if (zip_close(archive) != 0)
        std::abort();
}

} // namespace orvane::testing
