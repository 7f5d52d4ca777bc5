// Whether a kit window, and so its GL context, still exists: GPU objects that outlive the window (a texture held
// by a world dropped after it) must not call into GL, whose functions are gone with the context.
#pragma once

namespace orvane::gamekit {

[[nodiscard]] bool gl_context_alive();

} // namespace orvane::gamekit
