// Game versions, version installs and launched games, as the front end sees them. Loader builds cross as
// minecraft::LoaderVersionView.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::launcher {

// The JSON keys are the literals in this record's codec below, so renaming a member leaves the
// page's view unchanged, while renaming a key there changes what the page must look for.
struct McVersion {
    std::string id;
    std::string version_type;
    // Passed on as text: nothing here parses it or checks its format, so code that sorts by it
    // depends on what the producer stored.
    std::optional<std::string> release_time;
    bool installed = false;
    friend bool operator==(McVersion const&, McVersion const&) = default;
};

struct InstallSummary {
    std::string version_id;
    std::uint64_t files_downloaded = 0;
    // A reader that holds JSON numbers as doubles keeps this exact up to 2^53 (9007199254740992),
    // far above the size of a real install.
    std::uint64_t bytes = 0;
    std::string method;
    friend bool operator==(InstallSummary const&, InstallSummary const&) = default;
};

// `commandPreview` is the launch command after redaction.
struct GameProcess {
    std::uint32_t pid = 0;
    // Neither this record nor its codec redacts, so the text must already be redacted when it is
    // stored here.
    std::string command_preview;
    friend bool operator==(GameProcess const&, GameProcess const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::McVersion> : RecordCodec<launcher::McVersion> {
    static constexpr std::string_view name = "McVersion";
    // A tuple because the entries point to members of different types. A member added to the
    // struct but not listed here still compiles and simply does not cross.
    static constexpr auto fields = std::tuple {
        required("id", &launcher::McVersion::id),
        required("versionType", &launcher::McVersion::version_type),
        optional("releaseTime", &launcher::McVersion::release_time),
        required("installed", &launcher::McVersion::installed),
    };
};

template <>
struct Codec<launcher::InstallSummary> : RecordCodec<launcher::InstallSummary> {
    static constexpr std::string_view name = "InstallSummary";
    static constexpr auto fields = std::tuple {
        required("versionId", &launcher::InstallSummary::version_id),
        required("filesDownloaded", &launcher::InstallSummary::files_downloaded),
        required("bytes", &launcher::InstallSummary::bytes),
        required("method", &launcher::InstallSummary::method),
    };
};

template <>
struct Codec<launcher::GameProcess> : RecordCodec<launcher::GameProcess> {
    static constexpr std::string_view name = "GameProcess";
    static constexpr auto fields = std::tuple {
        required("pid", &launcher::GameProcess::pid),
        required("commandPreview", &launcher::GameProcess::command_preview),
    };
};

} // namespace orvane::json
