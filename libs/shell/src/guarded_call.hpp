// GLib, GTK and WebKit call us from C: an exception must stop at our side of that call, never unwind through it.
#pragma once

#include <orvane/core/log.hpp>

#include <exception>

namespace orvane::shell {

template <class Body>
void run_guarded(char const* where, Body&& body) noexcept
{
    try {
        body();
    } catch (std::exception const& error) {
        ORVANE_LOG_ERROR("orvane::shell", "a callback failed", { { "where", where }, { "error", error.what() } });
    } catch (...) {
        ORVANE_LOG_ERROR("orvane::shell", "a callback failed", { { "where", where } });
    }
}

} // namespace orvane::shell
