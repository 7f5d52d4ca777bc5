// What a deleted instance left, as the front end sees it.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <optional>
#include <string>

namespace orvane::launcher {

struct DeletedInstance {
    std::optional<std::string> backup_path; // None when no files were moved.
    // Where the files stay when the instance's folder was a link: only the link went into the backups.
    std::optional<std::string> linked_to;
    friend bool operator==(DeletedInstance const&, DeletedInstance const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::DeletedInstance> : RecordCodec<launcher::DeletedInstance> {
    static constexpr std::string_view name = "DeletedInstance";
    static constexpr auto fields = std::tuple {
        optional("backupPath", &launcher::DeletedInstance::backup_path),
        optional("linkedTo", &launcher::DeletedInstance::linked_to),
    };
};

} // namespace orvane::json
