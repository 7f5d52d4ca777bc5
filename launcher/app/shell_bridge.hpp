// Joins the shell's invocations and events to the command layer: each invocation becomes an Invoke whose
// answer settles the page's call, and every event and progress message goes out through the shell.
#pragma once

#include "app/backend.hpp"
#include "bridge/event_sink.hpp"

#include <orvane/shell/event_emitter.hpp>
#include <orvane/shell/invocation.hpp>

#include <cstdint>
#include <map>
#include <mutex>

namespace orvane::launcher {

class ShellBridge final : public EventSink {
public:
    explicit ShellBridge(shell::EventEmitter emitter) : m_emitter(std::move(emitter)) { }

    // The shell's invoke handler. Names the command layer does not know are rejected with "not_found". A call
    // with a progress callback gets a channel number that lives until the call is answered. Main thread.
    void forward(shell::Invocation invocation, LauncherBackend& backend);

    void emit(std::string_view event, std::string payload) override;
    void send(ProgressChannel channel, std::string message) override;

private:
    [[nodiscard]] ProgressChannel open_channel(shell::ProgressChannel progress);
    void close_channel(ProgressChannel channel);

    shell::EventEmitter m_emitter;
    std::mutex m_mutex; // Guards the two below: calls open channels, the emitter's thread sends on them.
    std::uint32_t m_next_channel = 1;
    std::map<std::uint32_t, shell::ProgressChannel> m_channels;
};

} // namespace orvane::launcher
