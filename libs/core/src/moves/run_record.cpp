/*
 * Keeps one small JSON file for each claimed thing, telling which process runs it. Writing
 * replaces the file whole; removing it and asking for a live run both start by reading it back,
 * and all of them find it by the same name, made from the kind of thing and a digest of its id.
 * Whether a recorded process still runs is asked of the system at each call, since a record can
 * outlast its run.
 */
#include <orvane/core/run_record.hpp>

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>

#include <fmt/format.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace orvane::json {

template <>
struct Codec<core::StartedProcess> : RecordCodec<core::StartedProcess> {
    static constexpr std::string_view name = "StartedProcess";
    // These keys are the format on disk: with one renamed, records already written no longer read
    // back.
    static constexpr auto fields = std::tuple {
        required("pid", &core::StartedProcess::pid),
        required("startTicks", &core::StartedProcess::start_ticks),
        required("bootId", &core::StartedProcess::boot_id),
        required("pidNamespaceDevice", &core::StartedProcess::pid_namespace_device),
        required("pidNamespaceInode", &core::StartedProcess::pid_namespace_inode),
        required("uid", &core::StartedProcess::uid),
        required("leadsGroup", &core::StartedProcess::leads_group),
    };
};

template <>
struct Codec<core::RunRecord> : RecordCodec<core::RunRecord> {
    static constexpr std::string_view name = "RunRecord";
    static constexpr auto fields = std::tuple {
        required("process", &core::RunRecord::process),
        required("launcher", &core::RunRecord::launcher),
    };
};

} // namespace orvane::json

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// A record is a few hundred bytes; anything far larger at its name is no record of ours.
constexpr std::size_t record_limit = 64 * 1024;

constexpr auto record_mode = fs::perms::owner_read | fs::perms::owner_write;

fs::path record_file(DataLayout const& layout, ClaimedThing thing, std::string_view id)
{
    return layout.runs_dir() / (claimed_thing_file_stem(thing, id) + ".json");
}

} // namespace

// Part of the file names on disk: with another word here, records already written would not be
// found.
std::string_view claimed_thing_name(ClaimedThing thing)
{
    return thing == ClaimedThing::Instance ? "instance" : "server";
}

// The digest gives any id, even one with slashes, a name of fixed length: "instance-" and 40 hex
// digits make 49 characters. The prefix keeps an instance and a server of the same id apart.
std::string claimed_thing_file_stem(ClaimedThing thing, std::string_view id)
{
    return fmt::format("{}-{}", claimed_thing_name(thing), sha1_hex(id));
}

Status write_run_record(DataLayout const& layout, ClaimedThing thing, std::string_view id, RunRecord const& record)
{
    auto const file = record_file(layout, thing, id);
    ORVANE_TRY(create_own_folders(layout, file.parent_path()));
    auto written = replace_file_atomically(file, record_mode, Privacy::Private, json::to_json(record));
    if (!written)
        return fail(std::move(written.error().error));
    return {};
}

// A file that is absent, too large or malformed gives none alike, so a caller cannot tell these
// apart.
std::optional<RunRecord> read_run_record(DataLayout const& layout, ClaimedThing thing, std::string_view id)
{
    auto const text = read_document_file(record_file(layout, thing, id), record_limit);
    if (!text)
        return std::nullopt;
    auto record = json::from_json<RunRecord>(*text);
    if (!record)
        return std::nullopt;
    return std::move(*record);
}

Result<bool> remove_run_record(DataLayout const& layout, ClaimedThing thing, std::string_view id,
                               StartedProcess const& process)
{
    // Only a run of the thing writes its record, under the run's claim: one that names `process` is this run's.
    auto const record = read_run_record(layout, thing, id);
    if (!record || record->process != process)
        return false;
    auto const file = record_file(layout, thing, id);
    if (::unlink(file.c_str()) != 0) {
        // Gone between the read and this call: nothing was removed here, which is no error.
        if (errno == ENOENT)
            return false;
        return fail(CoreError::io(file, std::error_code(errno, std::generic_category())));
    }
    return true;
}

// None for a process out of sight as well as for one that has ended; the file itself stays where
// it is.
std::optional<RunRecord> live_run_record(DataLayout const& layout, ClaimedThing thing, std::string_view id)
{
    auto record = read_run_record(layout, thing, id);
    if (!record || presence_of(record->process) != ProcessPresence::Alive)
        return std::nullopt;
    return record;
}

} // namespace orvane::core
