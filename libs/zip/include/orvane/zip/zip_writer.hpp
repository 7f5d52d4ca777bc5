// The launcher's one zip writer, shared by the instance and modpack exports and the world backups: every entry
// deflated at zlib's default level and dated 1980-01-01 00:00 (the earliest a zip entry can hold), so the same
// files give the same archive. Files are read only when the archive is finished, one at a time; nothing is held
// whole in memory.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::zip {

class ZipWriter {
public:
    // An empty archive that finish() writes to `path`, replacing it. Until the writer goes, `path` is held against
    // every other writer, in any process (Other "{path} is already being written"), so a caller renames it into
    // place before letting go. What a writer of `path` that was killed left beside it goes now; an unfinished
    // writer leaves nothing at `path`. Never through a link: InvalidInput "{path} is not a regular file"; Io naming
    // `path`. Blocks on the file system.
    [[nodiscard]] static Result<ZipWriter> create(std::filesystem::path const& path);

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) = delete;
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;
    ~ZipWriter(); // An archive never finished is discarded.

    // A folder entry ("name/"). Other "could not add {name}/ to the archive: {why}".
    [[nodiscard]] Status add_folder(std::string const& name);
    // `data` must outlive finish(). Other "could not add {name} to the archive: {why}".
    [[nodiscard]] Status add_buffer(std::string const& name, std::string_view data);
    // `file` as it is at finish(); links are followed. Other as add_buffer.
    [[nodiscard]] Status add_file(std::string const& name, std::filesystem::path const& file);
    // `file` opened at finish() without following a link, refused unless it is then a regular file, and read up to
    // `limit` bytes: one byte more fails the finish with InvalidInput `over_limit`. A link or another kind of file
    // fails it with InvalidInput "backup cannot follow the linked path {file}" / "{file} is not a backup file"; a
    // read failure with Io naming `file`. Other as add_buffer.
    [[nodiscard]] Status add_unlinked_file(std::string const& name, std::filesystem::path const& file,
                                           std::uint64_t limit, std::string over_limit);
    // Reads the sources and writes the archive and its central directory (zip64 only for entries that need it).
    // The first source's own error, else Other "{what}: {why}". Once.
    [[nodiscard]] Status finish(std::string_view what = "could not finish the archive");

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace orvane::zip
