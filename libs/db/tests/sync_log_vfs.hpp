// A layer over SQLite's own file system layer that tells a test each time the engine forces one of its files to
// disk, so a test can show that a change reached the disk before a later step, without a power cut. Registered as
// the default for as long as it lives: connections opened meanwhile go through it.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <string>

namespace orvane::testing {

class SyncLogVfs {
public:
    // `synced` hears the path of each file synced (the database, its -wal), on the thread that synced it.
    explicit SyncLogVfs(std::function<void(std::string const& file)> synced)
    {
        state().synced = std::move(synced);
        state().real = sqlite3_vfs_find(nullptr);
        m_vfs = *state().real;
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + state().real->szOsFile;
        m_vfs.zName = "orvane-sync-log";
        m_vfs.pNext = nullptr;
        m_vfs.xOpen = &open;
        m_registered = sqlite3_vfs_register(&m_vfs, 1) == SQLITE_OK;
    }
    SyncLogVfs(SyncLogVfs const&) = delete;
    SyncLogVfs& operator=(SyncLogVfs const&) = delete;
    // Every connection opened through it must be closed first.
    ~SyncLogVfs()
    {
        if (m_registered) {
            sqlite3_vfs_unregister(&m_vfs);
            sqlite3_vfs_register(state().real, 1);
        }
        state().synced = nullptr;
    }

    [[nodiscard]] bool registered() const { return m_registered; }

private:
    struct State {
        sqlite3_vfs* real = nullptr;
        std::function<void(std::string const&)> synced;
        sqlite3_io_methods methods {};
    };
    static State& state()
    {
        static State shared;
        return shared;
    }

    // The engine's handle, followed in the same allocation by the real layer's.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        char const* name; // Valid until the file is closed.
    };
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, char const* name, sqlite3_file* file, int flags, int* out_flags)
    {
        auto* const own = reinterpret_cast<File*>(file);
        own->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(own) + sizeof(File));
        own->name = name;
        own->base.pMethods = nullptr;
        int const opened = state().real->xOpen(state().real, name, own->real, flags, out_flags);
        if (own->real->pMethods == nullptr)
            return opened;
        auto& methods = state().methods;
        methods = *own->real->pMethods;
        methods.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xRead(real(f), b, n, o);
        };
        methods.xWrite = [](sqlite3_file* f, void const* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); };
        methods.xSync = [](sqlite3_file* f, int sync_flags) {
            auto const* const synced = reinterpret_cast<File*>(f);
            if (state().synced && synced->name != nullptr)
                state().synced(synced->name);
            return real(f)->pMethods->xSync(real(f), sync_flags);
        };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); };
        methods.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        methods.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        methods.xCheckReservedLock
            = [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
        methods.xFileControl
            = [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); };
        methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        methods.xDeviceCharacteristics
            = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        methods.xShmMap = [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
            return real(f)->pMethods->xShmMap(real(f), p, s, e, m);
        };
        methods.xShmLock
            = [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
        methods.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
        methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
            return real(f)->pMethods->xFetch(real(f), o, n, p);
        };
        methods.xUnfetch
            = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); };
        own->base.pMethods = &methods;
        return opened;
    }

    sqlite3_vfs m_vfs {};
    bool m_registered = false;
};

} // namespace orvane::testing
