// The ten events the front end listens to, each tied to its payload record.
#pragma once

#include "bridge/event_emitter.hpp"
#include "bridge/records/events.hpp"

namespace orvane::launcher::events {

// The template argument fixes the payload: `emit` deduces `Payload` from this constant and from
// the record passed with it, and the two must agree.
inline constexpr EventName<SystemDetails> system_details { "system:details" };
inline constexpr EventName<InstallProgress> install_progress { "install:progress" };
inline constexpr EventName<JavaProgress> java_progress { "java:progress" };
inline constexpr EventName<ModsProgress> mods_progress { "mods:progress" };
inline constexpr EventName<GameLogLine> game_log { "game:log" };
inline constexpr EventName<GameExited> game_exited { "game:exited" };
// `ServerLogLine` has the same kinds of members as `GameLogLine`, but the separate type keeps one
// from being emitted under the other's name.
inline constexpr EventName<ServerLogLine> server_log { "server:log" };
inline constexpr EventName<ServerStateEvent> server_state { "server:state" };
inline constexpr EventName<AiTokenEvent> ai_token { "ai:token" };
inline constexpr EventName<AiToolEvent> ai_tool { "ai:tool" };

} // namespace orvane::launcher::events
