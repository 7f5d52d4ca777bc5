// The programs the setup installs, built into it as read-only bytes. The setup program embeds the real build;
// tests hand the engine small stand-ins.
#pragma once

#include <span>
#include <string_view>

namespace orvane::setup {

struct PayloadFile {
    std::string_view file_name;
    std::string_view bytes; // Empty: this build has no such program, and nothing is written for it.
};

struct Payload {
    std::string_view launcher;
    std::span<PayloadFile const> games; // The second game first, then the first game.
};

// The payload linked into this program.
[[nodiscard]] Payload const& built_in_payload();

} // namespace orvane::setup
