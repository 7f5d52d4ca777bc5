#include <orvane/tarrow/save_storage.hpp>

#include <orvane/core/file_io.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace orvane::tarrow {
namespace fs = std::filesystem;
using core::CoreError;

namespace {

constexpr std::size_t write_buffer_bytes = 8192;
constexpr int max_temporary_attempts = 65'536;

CoreError system_error(fs::path const& path, int error)
{
    return CoreError::io(path, std::error_code(error, std::generic_category()));
}

// Collects the save's text in 8 KiB blocks and writes each block whole.
class BufferedFileWriter final : public ByteWriter {
public:
    BufferedFileWriter(int fd, fs::path path) : m_fd(fd), m_path(std::move(path)) { m_buffer.reserve(write_buffer_bytes); }

    Status write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            auto const room = write_buffer_bytes - m_buffer.size();
            auto const part = bytes.substr(0, room);
            m_buffer.append(part);
            bytes.remove_prefix(part.size());
            if (m_buffer.size() == write_buffer_bytes)
                ORVANE_TRY(flush());
        }
        return {};
    }

    [[nodiscard]] Status flush()
    {
        std::string_view rest = m_buffer;
        while (!rest.empty()) {
            auto const written = ::write(m_fd, rest.data(), rest.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return fail(system_error(m_path, errno));
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        m_buffer.clear();
        return {};
    }

private:
    int m_fd;
    fs::path m_path;
    std::string m_buffer;
};

// The temporary file of one save: removed unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(core::UniqueFd fd, fs::path path) : m_fd(std::move(fd)), m_path(std::move(path)) { }
    TemporaryFile(TemporaryFile&&) = default;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(TemporaryFile const&) = delete;
    TemporaryFile& operator=(TemporaryFile const&) = delete;
    ~TemporaryFile()
    {
        if (!m_fd.valid())
            return;
        m_fd.reset();
        if (!m_kept)
            ::unlink(m_path.c_str());
    }

    [[nodiscard]] int fd() const { return m_fd.get(); }
    [[nodiscard]] fs::path const& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    core::UniqueFd m_fd;
    fs::path m_path;
    bool m_kept = false;
};

Result<TemporaryFile> create_temporary(fs::path const& folder)
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int attempt = 0; attempt < max_temporary_attempts; ++attempt) {
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i)
            name.push_back(alphabet[pick(random)]);
        auto path = folder / name;
        int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0)
            return TemporaryFile(core::UniqueFd(fd), std::move(path));
        if (errno != EEXIST)
            return fail(system_error(path, errno));
    }
    return fail(CoreError::other("too many temporary files exist"));
}

} // namespace

Result<fs::path> local_data_dir(core::EnvironmentLookup const& environment)
{
    auto base = core::find_local_data_base(environment);
    if (!base)
        return fail(CoreError::other("The local data directory is unavailable."));
    return *base / "VoxmereNova";
}

Result<fs::path> local_data_dir()
{
    auto base = core::find_local_data_base();
    if (!base)
        return fail(CoreError::other("The local data directory is unavailable."));
    return *base / "VoxmereNova";
}

Result<WorldLock> lock_world()
{
    return lock_world(ORVANE_TRY(local_data_dir()));
}

Result<WorldLock> lock_world(fs::path const& data_dir)
{
    ORVANE_TRY(core::create_folders(data_dir));
    auto const lock_path = data_dir / "world.lock";
    // Never truncated and never written: the file exists only to carry the lock.
    core::UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid())
        return fail(system_error(lock_path, errno));
    int result = 0;
    do {
        result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        bool const held = errno == EWOULDBLOCK;
        return fail(CoreError::other(std::string("Could not lock the world: ")
                                     + (held ? "lock acquisition failed because the operation would block"
                                             : "lock acquisition failed due to I/O error")));
    }
    return WorldLock { data_dir / "world.json", std::move(fd) };
}

Result<std::optional<SaveFile>> load_world_file(fs::path const& save_path, std::size_t max_bytes)
{
    struct stat entry {};
    if (::lstat(save_path.c_str(), &entry) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<SaveFile> {};
        return fail(system_error(save_path, errno));
    }
    // Links are refused rather than followed, and so are FIFOs and devices, which would block or never end.
    if (!S_ISREG(entry.st_mode))
        return fail(CoreError::other("The world save must be a regular file."));
    core::UniqueFd fd(::open(save_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        return fail(system_error(save_path, errno));
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return fail(system_error(save_path, errno));
    if (!S_ISREG(opened.st_mode))
        return fail(CoreError::other("The world save must be a regular file."));

    // One byte past the limit tells an oversized file from one that fits exactly, without reading it all.
    std::string bytes(max_bytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        auto const got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(system_error(save_path, errno));
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > max_bytes)
        return fail(CoreError::other("The world save is too large."));
    bytes.resize(filled);
    auto save = ORVANE_TRY(parse_save_file(bytes));
    if (auto const fault = validate_save(save))
        return fail(CoreError::other(std::string(*fault)));
    return std::optional<SaveFile>(std::move(save));
}

Status save_world_file(fs::path const& save_path, SaveFile const& save, std::size_t max_bytes)
{
    if (auto const fault = validate_save(save))
        return fail(CoreError::other(std::string(*fault)));
    auto const folder = save_path.parent_path();
    if (folder.empty())
        return fail(CoreError::other("The save directory is missing."));
    auto temporary = ORVANE_TRY(create_temporary(folder));

    BufferedFileWriter writer(temporary.fd(), temporary.path());
    ORVANE_TRY(write_save_file(save, writer));
    ORVANE_TRY(writer.flush());
    struct stat written {};
    if (::fstat(temporary.fd(), &written) != 0)
        return fail(system_error(temporary.path(), errno));
    if (static_cast<std::uint64_t>(written.st_size) > max_bytes)
        return fail(CoreError::other("The world save is too large."));
    if (::fsync(temporary.fd()) != 0)
        return fail(system_error(temporary.path(), errno));
    if (::rename(temporary.path().c_str(), save_path.c_str()) != 0)
        return fail(system_error(save_path, errno));
    temporary.keep();
    return {};
}

} // namespace orvane::tarrow
