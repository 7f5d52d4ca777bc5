// A small file system of a test's own on another device, for moves that must cross file systems and for a full
// disk, or a folder of the test's shown at another place too (a bind mount). The tmpfs or the bind mount is made at
// a folder of the test inside a mount namespace that only the test's thread (and the threads and children it starts
// afterwards) enter, so nothing outside the test sees it and nothing is left mounted if the test dies.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace orvane::testing {

class OtherDisk {
public:
    // A tmpfs of `size_bytes` at `mount_point` (made when missing), with room for `max_entries` files, folders and
    // links when that is not 0. Call it before starting a thread that must see the disk. Null where the test may not
    // make a mount namespace of its own: the caller skips then.
    static std::unique_ptr<OtherDisk> mount(std::filesystem::path const& mount_point, std::size_t size_bytes,
                                            std::size_t max_entries = 0)
    {
        auto options = "size=" + std::to_string(size_bytes);
        if (max_entries != 0)
            options += ",nr_inodes=" + std::to_string(max_entries);
        return in_own_namespace(mount_point, [&] {
            return ::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        });
    }

    // The folder `source` shown at `mount_point` too (made when missing): a bind mount, another mount of the same
    // file system and device, as a player shares one mods or saves folder between instances. Null as for mount().
    static std::unique_ptr<OtherDisk> bind(std::filesystem::path const& source,
                                           std::filesystem::path const& mount_point)
    {
        return in_own_namespace(mount_point, [&] {
            return ::mount(source.c_str(), mount_point.c_str(), nullptr, MS_BIND, nullptr) == 0;
        });
    }

    OtherDisk(OtherDisk const&) = delete;
    OtherDisk& operator=(OtherDisk const&) = delete;
    ~OtherDisk()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        // Back to the namespace the test came from, and to its working folder, which entering one resets.
        if (m_entered && ::setns(m_original_namespace, CLONE_NEWNS) == 0)
            (void)!::fchdir(m_original_folder);
        for (int fd : { m_original_namespace, m_original_folder })
            if (fd >= 0)
                ::close(fd);
    }

    // Where the file system is mounted.
    [[nodiscard]] std::filesystem::path const& path() const { return m_path; }

private:
    // Enters a mount namespace of the test's own and mounts with `mount_it` there.
    template <typename MountIt>
    static std::unique_ptr<OtherDisk> in_own_namespace(std::filesystem::path const& mount_point,
                                                       MountIt const& mount_it)
    {
        std::error_code error;
        std::filesystem::create_directories(mount_point, error);
        if (error)
            return nullptr;
        std::unique_ptr<OtherDisk> disk(new OtherDisk(mount_point));
        if (disk->m_original_namespace < 0 || disk->m_original_folder < 0 || ::unshare(CLONE_NEWNS) != 0)
            return nullptr;
        disk->m_entered = true;
        // Private first, so the mount does not spread back to the namespace the test came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount_it())
            return nullptr;
        disk->m_mounted = true;
        return disk;
    }

    explicit OtherDisk(std::filesystem::path path)
        : m_path(std::move(path))
        , m_original_namespace(::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC))
        , m_original_folder(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }

    std::filesystem::path m_path;
    int m_original_namespace;
    int m_original_folder;
    bool m_entered = false;
    bool m_mounted = false;
};

} // namespace orvane::testing
