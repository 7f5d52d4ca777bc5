// The launcher's one zip writer, shared by the instance and modpack exports and the world backups: every entry
// deflated at zlib's default level and dated 1980-01-01 00:00 (the earliest a zip entry can hold), so the same
// files give the same archive. Files are read only when the archive is finished, one at a time; nothing is held
// whole in memory.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::zip {

class ZipWriter {
public:
    // An empty archive for `dest`, written into temporary_path(`dest`) and moved onto `dest` by finish(). The
    // temporary file is opened once (never through a link, only a regular file with no other name: anything else at
    // the name, such as a link, a second name of a file or a FIFO, is removed as a name, never what it leads to; a
    // folder there is left with all it holds and named: Other "{temporary} cannot be written; the folder put in its
    // place is left at {temporary}"), emptied, and held against every other writer, in any process, until the writer
    // goes (Other "{temporary} is already being written"); libzip writes through that descriptor, so nothing
    // replaces the file under the hold.
    // A writer that goes without having moved its archive into place removes the temporary file while it still
    // stands under its name. Io naming the temporary file. Blocks on the file system.
    [[nodiscard]] static Result<ZipWriter> create(std::filesystem::path const& dest);
    // `dest` with its extension replaced by "zip.part" (pack.zip and pack both become pack.zip.part). Pure.
    [[nodiscard]] static std::filesystem::path temporary_path(std::filesystem::path const& dest);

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
    // Reads the sources, writes the archive and its central directory (zip64 only for entries that need it), then
    // renames it onto the destination, replacing what stands there, and checks that the destination then holds it:
    // what another program put at the temporary name just before the rename is removed from the destination as a
    // name (a folder is left and named) and the finish fails with Other "{temporary} was replaced by another
    // program while it was written". The first source's own error, else Other "{what}: {why}"; Io naming the
    // destination when the rename fails. Once.
    [[nodiscard]] Status finish(std::string_view what = "could not finish the archive");
    // Called in finish() right before the rename, with the temporary file's path. Tests swap something else in at
    // that name here, as another program could.
    void set_on_renaming(std::function<void(std::filesystem::path const& temporary)> hook);

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace orvane::zip
