#include <orvane/core/world_storage.hpp>

#include <orvane/core/file_io.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace orvane::core {
namespace fs = std::filesystem;

namespace {

constexpr int max_temporary_attempts = 65'536;

CoreError system_error(fs::path const& path, int error)
{
    return CoreError::io(path, std::error_code(error, std::generic_category()));
}

// The temporary file of one save: removed unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(UniqueFd fd, fs::path path) : m_fd(std::move(fd)), m_path(std::move(path)) { }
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
    UniqueFd m_fd;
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
            return TemporaryFile(UniqueFd(fd), std::move(path));
        if (errno != EEXIST)
            return fail(system_error(path, errno));
    }
    return fail(CoreError::other("too many temporary files exist"));
}

} // namespace

Result<fs::path> game_data_dir(EnvironmentLookup const& environment, std::string_view folder)
{
    auto base = find_local_data_base(environment);
    if (!base)
        return fail(CoreError::other("The local data directory is unavailable."));
    return *base / folder;
}

Result<WorldLock> lock_world_folder(fs::path const& data_dir)
{
    ORVANE_TRY(create_folders(data_dir));
    auto const lock_path = data_dir / "world.lock";
    // Never truncated and never written: the file exists only to carry the lock.
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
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

Result<std::optional<std::string>> read_world_save(fs::path const& save_path, std::size_t max_bytes)
{
    struct stat entry {};
    if (::lstat(save_path.c_str(), &entry) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<std::string> {};
        return fail(system_error(save_path, errno));
    }
    // Links are refused rather than followed, and so are FIFOs and devices, which would block or never end.
    if (!S_ISREG(entry.st_mode))
        return fail(CoreError::other("The world save must be a regular file."));
    UniqueFd fd(::open(save_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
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
    return std::optional<std::string>(std::move(bytes));
}

Status FdWriter::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(system_error(m_path, errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Status replace_world_save(fs::path const& save_path, std::function<Status(int fd, fs::path const& path)> const& fill)
{
    auto const folder = save_path.parent_path();
    if (folder.empty())
        return fail(CoreError::other("The save directory is missing."));
    auto temporary = ORVANE_TRY(create_temporary(folder));
    ORVANE_TRY(fill(temporary.fd(), temporary.path()));
    if (::fsync(temporary.fd()) != 0)
        return fail(system_error(temporary.path(), errno));
    if (::rename(temporary.path().c_str(), save_path.c_str()) != 0)
        return fail(system_error(save_path, errno));
    temporary.keep();
    return {};
}

} // namespace orvane::core
