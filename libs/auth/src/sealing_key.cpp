/*
 * Finds, creates, checks and loads the key that seals the token files. load_or_create is the way
 * in: it makes the folder, creates a key if there is none, checks owner and mode, and reads the
 * bytes only after that. A newly created key passes through the same checks as an old one. Buffers
 * that held key bytes are wiped with OPENSSL_cleanse after use.
 */
#include <orvane/auth/token_sealing.hpp>

#include "private_files.hpp"

#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::auth {

namespace fs = std::filesystem;
using core::CoreError;

namespace {

// An empty or relative value counts as unset; a relative one would make the key's place depend on
// the working directory.
std::optional<fs::path> usable(std::optional<std::string> value)
{
    if (!value || value->empty() || !fs::path(*value).is_absolute())
        return std::nullopt;
    return fs::path(*value);
}

std::error_code last_error()
{
    return { errno, std::system_category() };
}

// Written under a name of its own and linked into place, so a second launcher never reads a half-written key:
// link() fails when the key exists, as O_EXCL would, and leaves the first key in place.
Status create_key_file(fs::path const& file)
{
    std::array<unsigned char, SealingKey::size_bytes> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return fail(CoreError::other("no random bytes for the token key"));
    auto const temporary = fs::path(fmt::format("{}.{}.tmp", file.string(), ::getpid()));
    ::unlink(temporary.c_str()); // Left by an earlier run that ended while creating the key.
    {
        // O_EXCL and O_NOFOLLOW make sure this call creates the file itself and does not write
        // through a link; mode 0600 applies from the start.
        core::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid())
            return fail(CoreError::io(temporary, last_error()));
        auto const written = ::write(fd.get(), bytes.data(), bytes.size());
        OPENSSL_cleanse(bytes.data(), bytes.size());
        // fsync comes before the link, so the final name is not given to a key whose bytes are
        // still waiting to be written.
        if (written != static_cast<ssize_t>(bytes.size()) || ::fsync(fd.get()) != 0) {
            auto const error = last_error();
            ::unlink(temporary.c_str());
            return fail(CoreError::io(temporary, error));
        }
    }
    auto const linked = ::link(temporary.c_str(), file.c_str());
    // Saved before unlink, which may change errno. It has a meaning only when link failed.
    auto const error = last_error();
    ::unlink(temporary.c_str());
    // An existing key means another launcher was first; that counts as success, and load_or_create
    // then reads the other's key.
    if (linked != 0 && error != std::errc::file_exists)
        return fail(CoreError::io(file, error));
    return {};
}

// The key opens every saved account: one that others could read, replace or have planted (in a folder they can
// write) protects nothing, so it is not used.
Status check_key_is_private(fs::path const& file)
{
    auto const refused = [&](std::string_view reason) {
        return fail(CoreError::other(fmt::format("the token key at {} is not private: {}", file.string(), reason)));
    };
    auto const user = ::geteuid();
    struct stat folder { };
    if (::stat(file.parent_path().c_str(), &folder) != 0)
        return fail(CoreError::io(file.parent_path(), last_error()));
    if (folder.st_uid != user)
        return refused("its folder belongs to another user");
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refused("others can write to its folder");
    struct stat key { };
    // lstat looks at the link itself, so a symbolic link in the key's place is refused as not
    // being a regular file.
    if (::lstat(file.c_str(), &key) != 0)
        return fail(CoreError::io(file, last_error()));
    if (!S_ISREG(key.st_mode))
        return refused("it is not a regular file");
    if (key.st_uid != user)
        return refused("it belongs to another user");
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    // The match is exact: 0640 is refused, and so is the stricter 0400.
    if ((key.st_mode & 07777) != 0600)
        return refused(fmt::format("its mode is {:04o}, not 0600", key.st_mode & 07777));
    return {};
}

} // namespace

// XDG_CONFIG_HOME wins over HOME. With only HOME=/home/u the result is
// /home/u/.config/orvane-launcher/token-key.
Result<fs::path> default_sealing_key_path(core::EnvironmentLookup const& environment)
{
    fs::path config;
    if (auto const xdg = usable(environment("XDG_CONFIG_HOME")))
        config = *xdg;
    else if (auto const home = usable(environment("HOME")))
        config = *home / ".config";
    else
        return fail(CoreError::other("neither XDG_CONFIG_HOME nor HOME is set"));
    return config / "orvane-launcher" / "token-key";
}

Result<SealingKey> SealingKey::load_or_create(fs::path const& file)
{
    ORVANE_TRY(create_private_directories(file.parent_path()));
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present and goes on to
    // the check instead of triggering a new key.
    if (!fs::exists(fs::symlink_status(file, error)))
        ORVANE_TRY(create_key_file(file));
    ORVANE_TRY(check_key_is_private(file));
    auto content = ORVANE_TRY(read_private_file(file));
    // The memcpy below reads size_bytes bytes, so a file of another length must stop here.
    if (content.size() != size_bytes) {
        OPENSSL_cleanse(content.data(), content.size());
        return fail(CoreError::other(fmt::format("the token key at {} is not a key of {} bytes", file.string(), size_bytes)));
    }
    std::array<unsigned char, size_bytes> bytes {};
    std::memcpy(bytes.data(), content.data(), size_bytes);
    OPENSSL_cleanse(content.data(), content.size());
    return SealingKey(bytes);
}

SealingKey::~SealingKey()
{
    // A plain memset on a dying object may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

} // namespace orvane::auth
