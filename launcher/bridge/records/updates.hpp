// Launcher update answers: the update check, and the messages of `update_download`'s progress channel.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace orvane::launcher {

enum class UpdateCheckStatus : std::uint8_t { Unconfigured, UpToDate, Available };

// `version` is set exactly when `status` is Available; the other answers carry `status` alone.
struct UpdateCheck {
    // A default-built answer is Unconfigured with no version, which already keeps the rule above.
    UpdateCheckStatus status = UpdateCheckStatus::Unconfigured;
    std::optional<std::string> version;
    // Compares member by member; an absent version equals only another absent one.
    friend bool operator==(UpdateCheck const&, UpdateCheck const&) = default;
};

// `total` is absent while the size is unknown.
struct UpdateDownloadProgress {
    std::uint64_t received = 0;
    // Unset and 0 are different values: code that works out a share of the total has to check for
    // both before dividing.
    std::optional<std::uint64_t> total;
    friend bool operator==(UpdateDownloadProgress const&, UpdateDownloadProgress const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::UpdateCheckStatus> : EnumCodec<launcher::UpdateCheckStatus> {
    static constexpr std::string_view name = "UpdateCheckStatus";
    // The words are what the JSON carries, in snake case, unlike the enumerators: UpToDate is
    // "up_to_date". A new enumerator needs its pair here, and a changed word changes what the
    // front end receives.
    static constexpr std::array words {
        std::pair { launcher::UpdateCheckStatus::Unconfigured, std::string_view("unconfigured") },
        std::pair { launcher::UpdateCheckStatus::UpToDate, std::string_view("up_to_date") },
        std::pair { launcher::UpdateCheckStatus::Available, std::string_view("available") },
    };
};

template <>
struct Codec<launcher::UpdateCheck> : RecordCodec<launcher::UpdateCheck> {
    static constexpr std::string_view name = "UpdateCheck";
    // An absent version leaves its key out altogether, so an up-to-date answer is
    // {"status":"up_to_date"}.
    static constexpr auto fields = std::tuple {
        required("status", &launcher::UpdateCheck::status),
        optional("version", &launcher::UpdateCheck::version).omitted_when_absent(),
    };
};

template <>
struct Codec<launcher::UpdateDownloadProgress> : RecordCodec<launcher::UpdateDownloadProgress> {
    static constexpr std::string_view name = "UpdateDownloadProgress";
    // Here the optional member is not marked omitted_when_absent, so an unknown size is not
    // dropped from the message the way an absent version is dropped from an update check.
    static constexpr auto fields = std::tuple {
        required("received", &launcher::UpdateDownloadProgress::received),
        optional("total", &launcher::UpdateDownloadProgress::total),
    };
};

} // namespace orvane::json
