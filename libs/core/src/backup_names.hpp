// The names a move into backups gives what it has under way (listed in backup_folder.hpp), and the one way a fresh
// one is drawn.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::core {

enum class SetAsideStage : std::uint8_t { Deleting, Removing };

struct SetAsideName {
    std::string name; // The thing's own folder name.
    SetAsideStage stage = SetAsideStage::Deleting;
    std::string token; // The six random characters.
};

// `.<name>.deleting-XXXXXX` or `.<name>.removing-XXXXXX` read back; nothing for any other name. Pure.
[[nodiscard]] std::optional<SetAsideName> parse_set_aside_name(std::string_view file_name);

// Whether `file_name` is a copy on its way, `.<wanted>.copying-XXXXXX`. Pure.
[[nodiscard]] bool is_copying_name(std::string_view file_name);

// The file name of `name` set aside at `stage` with `token`. Pure.
[[nodiscard]] std::string set_aside_file_name(SetAsideName const& name);

// `.<wanted>.copying-<token>`. Pure.
[[nodiscard]] std::string copying_file_name(std::string_view wanted, std::string_view token);

// Runs `take` on `folder / name_for(token)` with fresh random tokens until it does not answer AlreadyExists (the
// name is taken), and returns the path it took. Its other errors as they are; Other when no name is free.
[[nodiscard]] Result<std::filesystem::path>
take_fresh_name(std::filesystem::path const& folder, std::function<std::string(std::string_view token)> const& name_for,
                std::function<Status(std::filesystem::path const& candidate)> const& take);

} // namespace orvane::core
