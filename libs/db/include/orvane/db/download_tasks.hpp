// The record of one transfer shown on the downloads page, and its JSON form for the front end.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::db {

// Queued and Running are the active statuses; the other three are finished.
enum class DownloadStatus : std::uint8_t { Queued, Running, Done, Failed, Cancelled };

// The defaults describe a transfer that has not begun: queued, no bytes done, and neither total,
// digest nor error known.
struct DownloadTask {
    std::string id;
    std::string kind;
    std::string label;
    std::string url;
    std::string dest;
    std::optional<std::string> expected_sha1;
    // Unset means that no total is known, which is different from a total of 0 bytes.
    std::optional<std::uint64_t> bytes_total;
    std::uint64_t bytes_done = 0;
    DownloadStatus status = DownloadStatus::Queued;
    std::optional<std::string> error;
    std::string created_at;
    std::string updated_at;

    // Compares member by member, timestamps included, so two records of one transfer differ as
    // soon as updated_at moves.
    friend bool operator==(DownloadTask const&, DownloadTask const&) = default;
};

} // namespace orvane::db

// Pairs each status with its JSON word, so Running is "running". The table is written by hand: a
// new enumerator needs its own pair here.
template <>
struct orvane::json::Codec<orvane::db::DownloadStatus> : orvane::json::EnumCodec<orvane::db::DownloadStatus> {
    using Status = orvane::db::DownloadStatus;
    static constexpr std::string_view name = "DownloadStatus";
    static constexpr std::array words {
        std::pair { Status::Queued, std::string_view("queued") },
        std::pair { Status::Running, std::string_view("running") },
        std::pair { Status::Done, std::string_view("done") },
        std::pair { Status::Failed, std::string_view("failed") },
        std::pair { Status::Cancelled, std::string_view("cancelled") },
    };
};

// Binds each JSON key to a member pointer, so renaming a member leaves the JSON as it was, while
// changing a key string changes what the front end sees. The keys declared optional are those
// whose members are std::optional; a member added to the struct stays out of the JSON until it is
// listed here.
template <>
struct orvane::json::Codec<orvane::db::DownloadTask> : orvane::json::RecordCodec<orvane::db::DownloadTask> {
    using Task = orvane::db::DownloadTask;
    static constexpr std::string_view name = "DownloadTask";
    static constexpr auto fields = std::tuple {
        json::required("id", &Task::id),
        json::required("kind", &Task::kind),
        json::required("label", &Task::label),
        json::required("url", &Task::url),
        json::required("dest", &Task::dest),
        json::optional("expectedSha1", &Task::expected_sha1),
        json::optional("bytesTotal", &Task::bytes_total),
        json::required("bytesDone", &Task::bytes_done),
        json::required("status", &Task::status),
        json::optional("error", &Task::error),
        json::required("createdAt", &Task::created_at),
        json::required("updatedAt", &Task::updated_at),
    };
};
