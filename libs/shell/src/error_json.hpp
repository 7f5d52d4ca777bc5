// The error object {code, message, detail} that the shell's own answers to the page carry.
#pragma once

#include <orvane/core/error.hpp>

#include <string>
#include <string_view>

namespace orvane::shell {

// `detail` empty → null.
[[nodiscard]] std::string error_json(std::string_view code, std::string_view message, std::string_view detail = {});
// Code is the kind's snake_case name, message its display form.
[[nodiscard]] std::string error_json(core::CoreError const& error);

} // namespace orvane::shell
