// The record of a game's or a server's run: the process the run started and the launcher that started it, written as
// the run begins and removed as it ends (and with its thing), beside the claims but apart from them, so that a run is
// known by its process whatever becomes of the claim files.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/started_process.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane::core {

enum class ClaimedThing : bool { Instance, Server };

// "instance" or "server", as file names and messages say it. Pure.
[[nodiscard]] std::string_view claimed_thing_name(ClaimedThing thing);

// "{thing}-{sha1 of id}", the name of the thing's files: an id comes from the page or the command line, and its digest
// keeps "/", ".." or a NUL out of the name. Pure.
[[nodiscard]] std::string claimed_thing_file_stem(ClaimedThing thing, std::string_view id);

struct RunRecord {
    StartedProcess process;  // The game or the server.
    StartedProcess launcher; // What started it, which watches it and records its end while it lives.
    friend bool operator==(RunRecord const&, RunRecord const&) = default;
};

// Writes the record of `thing` `id`'s run in place of any earlier one, owner-only, whole or not at all. The folder
// is made as the data folder's own folders are. Io naming what failed. Blocks on the file system; any thread.
[[nodiscard]] Status write_run_record(DataLayout const& layout, ClaimedThing thing, std::string_view id,
                                      RunRecord const& record);

// The record of `thing` `id`'s last run; nothing when there is none or it cannot be read (it then names nothing the
// launcher could act on). Blocks on the file system; any thread.
[[nodiscard]] std::optional<RunRecord> read_run_record(DataLayout const& layout, ClaimedThing thing,
                                                       std::string_view id);

// Removes the record while it still names `process`: a later run's record stays. Whether it removed one (none, when
// the run's launcher removed it first as it saw the run end). Io naming the file. Blocks on the file system; any
// thread.
[[nodiscard]] Result<bool> remove_run_record(DataLayout const& layout, ClaimedThing thing, std::string_view id,
                                       StartedProcess const& process);

// The record of `thing` `id`'s run while the process it names runs. Blocks on the file system; any thread.
[[nodiscard]] std::optional<RunRecord> live_run_record(DataLayout const& layout, ClaimedThing thing,
                                                       std::string_view id);

} // namespace orvane::core
