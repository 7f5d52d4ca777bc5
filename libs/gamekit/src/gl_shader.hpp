// Compiling and linking GLSL ES programs with the kit's attribute locations bound.
#pragma once

#include <orvane/core/result.hpp>

#include <string_view>

namespace orvane::gamekit {

inline constexpr unsigned attribute_position = 0;
inline constexpr unsigned attribute_uv = 1;
inline constexpr unsigned attribute_color = 2;

// The program's handle, or Unsupported with the compiler's or linker's log.
[[nodiscard]] Result<unsigned> build_program(std::string_view vertex_source, std::string_view fragment_source);

} // namespace orvane::gamekit
