/*
 * Words a failed open, checking for an overlong path before falling back on the engine's own
 * message.
 */
#include "open_refusal.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstddef>
#include <system_error>

namespace orvane::db {

namespace {

// The engine keeps this much room after a database's path for its journal's name ("-journal").
constexpr std::size_t journal_suffix_bytes = 8;

} // namespace

std::string open_refusal(std::filesystem::path const& file, sqlite3* handle, int code)
{
    auto const* const file_system = sqlite3_vfs_find(nullptr);
    // The low byte is the primary code, so extended codes match too: 526 & 0xff is 14,
    // SQLITE_CANTOPEN.
    if ((code & 0xff) == SQLITE_CANTOPEN && file_system != nullptr) {
        std::error_code error;
        auto const full = std::filesystem::absolute(file, error);
        auto const length = (error ? file : full).native().size();
        // With a limit of 512 the longest path is 504 bytes, so 505 is reported.
        auto const longest = static_cast<std::size_t>(file_system->mxPathname) - journal_suffix_bytes;
        if (length > longest)
            return fmt::format("its path is {} bytes long, more than the {} the database engine can open", length,
                               longest);
    }
    return handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
}

} // namespace orvane::db
