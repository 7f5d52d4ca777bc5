// The names a move into backups gives what it has under way (listed in backup_folder.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::core {

// The random letters or digits every name of one move carries.
inline constexpr std::size_t move_token_length = 6;

// Whether `text` has a token's shape: six letters or digits. Pure.
[[nodiscard]] bool is_move_token(std::string_view text);

enum class SetAsideStage : std::uint8_t { Deleting, Removing };

struct SetAsideName {
    std::string name; // The thing's own folder name.
    SetAsideStage stage = SetAsideStage::Deleting;
    std::string token; // The six random characters.
};

// `.<name>.deleting-XXXXXX` or `.<name>.removing-XXXXXX` read back; nothing for any other name. Pure.
[[nodiscard]] std::optional<SetAsideName> parse_set_aside_name(std::string_view file_name);

// The file name of `name` set aside at `stage` with `token`. Pure.
[[nodiscard]] std::string set_aside_file_name(SetAsideName const& name);

// `.<wanted>.copying-<token>`. Pure.
[[nodiscard]] std::string copying_file_name(std::string_view wanted, std::string_view token);

// `.<name>.probing-<token>`: the folder a move tries a rename on before it renames the player's. Pure.
[[nodiscard]] std::string probing_file_name(std::string_view name, std::string_view token);

} // namespace orvane::core
