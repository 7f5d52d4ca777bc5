/*
 * Moves a world save between memory and its file, applying validate_save in both directions.
 * Loading reads the bytes under a size limit, parses and then validates them. Saving validates
 * first and then streams the text through a block buffer into the descriptor supplied by
 * core::replace_world_save. The size limit is checked at the end, on the file itself.
 */
#include <orvane/tarrow/save_storage.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace orvane::tarrow {
namespace fs = std::filesystem;
using core::CoreError;

namespace {

constexpr std::size_t write_buffer_bytes = 8192;
constexpr std::string_view data_folder = "VoxmereNova";

CoreError system_error(fs::path const& path, int error)
{
    return CoreError::io(path, std::error_code(error, std::generic_category()));
}

// Collects the save's text in 8 KiB blocks and writes each block whole.
class BufferedFileWriter final : public ByteWriter {
public:
    BufferedFileWriter(int fd, fs::path const& path) : m_out(fd, path) { m_buffer.reserve(write_buffer_bytes); }

    Status write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            // Room is at least one byte unless an earlier flush failed, because a full buffer is
            // flushed as soon as it fills.
            auto const room = write_buffer_bytes - m_buffer.size();
            auto const part = bytes.substr(0, room);
            m_buffer.append(part);
            bytes.remove_prefix(part.size());
            if (m_buffer.size() == write_buffer_bytes)
                ORVANE_TRY(flush());
        }
        return {};
    }

    // Must be called after the last write, as nothing flushes on destruction. For 20000 bytes, two
    // full blocks go out by themselves and the last 3616 bytes wait for this call.
    [[nodiscard]] Status flush()
    {
        ORVANE_TRY(m_out.write(m_buffer));
        m_buffer.clear();
        return {};
    }

private:
    core::FdWriter m_out;
    std::string m_buffer;
};

} // namespace

Result<fs::path> local_data_dir(core::EnvironmentLookup const& environment)
{
    return core::game_data_dir(environment, data_folder);
}

Result<WorldLock> lock_world(fs::path const& data_dir, std::chrono::milliseconds wait)
{
    return core::lock_world_folder(data_dir, wait);
}

// An empty optional means there was no save to read, which callers can tell apart from a save that
// failed to load.
Result<std::optional<SaveFile>> load_world_file(fs::path const& save_path, std::size_t max_bytes)
{
    auto bytes = ORVANE_TRY(core::read_world_save(save_path, max_bytes));
    if (!bytes)
        return std::optional<SaveFile> {};
    auto save = ORVANE_TRY(parse_save_file(*bytes));
    if (auto const fault = validate_save(save))
        return fail(CoreError::other(std::string(*fault)));
    return std::optional<SaveFile>(std::move(save));
}

Status save_world_file(fs::path const& save_path, SaveFile const& save, std::size_t max_bytes)
{
    if (auto const fault = validate_save(save))
        return fail(CoreError::other(std::string(*fault)));
    return core::replace_world_save(save_path, [&](int fd, fs::path const& path) -> Status {
        BufferedFileWriter writer(fd, path);
        ORVANE_TRY(write_save_file(save, writer));
        ORVANE_TRY(writer.flush());
        // Measured after the flush, since the size would otherwise miss the bytes still in the
        // buffer. An error returned here reaches replace_world_save as the callback's result.
        struct stat written {};
        if (::fstat(fd, &written) != 0)
            return fail(system_error(path, errno));
        if (static_cast<std::uint64_t>(written.st_size) > max_bytes)
            return fail(CoreError::other("The world save is too large."));
        return {};
    });
}

} // namespace orvane::tarrow
