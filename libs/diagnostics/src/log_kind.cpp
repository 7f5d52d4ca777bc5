#include <orvane/diagnostics/analysis.hpp>

#include <array>

namespace orvane::diagnostics {

namespace {

struct KindMarker {
    std::string_view marker;
    LogKind kind;
};

// Tried in this order; the server markers come before the client ones because a server log may quote a client.
constexpr std::array<KindMarker, 3> crash_markers { {
    { "---- Minecraft Crash Report ----", LogKind::CrashReport },
    { "---- Minecraft Server Crash Report ----", LogKind::CrashReport },
    { "#@!@# Game crashed! Crash report saved to:", LogKind::CrashReport },
} };

constexpr std::array<KindMarker, 4> log_markers { {
    { "[Server thread/INFO]", LogKind::ServerLog },
    { "[Client thread/INFO]", LogKind::GameLog },
    { "Setting user:", LogKind::GameLog },
    { "ModLauncher", LogKind::GameLog },
} };

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

LogKind detect_log_kind(std::string_view text)
{
    for (auto const& [marker, kind] : crash_markers)
        if (contains(text, marker))
            return kind;
    // "Done (" alone is too common a phrase; with the help hint it is a server's start-up line.
    if (contains(text, "Done (") && contains(text, R"(For help, type "help")"))
        return LogKind::ServerLog;
    for (auto const& [marker, kind] : log_markers)
        if (contains(text, marker))
            return kind;
    return LogKind::Unknown;
}

} // namespace orvane::diagnostics
