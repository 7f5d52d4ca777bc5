#include "app/shell_bridge.hpp"

#include "app/command_not_found.hpp"
#include "app/progress_argument.hpp"

#include <orvane/core/log.hpp>

#include <functional>
#include <optional>
#include <utility>

namespace orvane::launcher {

namespace {

// Settles the page's call and then runs `answered` (which frees the call's progress channel).
class ShellResponder final : public Responder {
public:
    ShellResponder(std::string command, shell::Reply reply, std::function<void()> answered)
        : m_command(std::move(command)), m_reply(std::move(reply)), m_answered(std::move(answered))
    {
    }

    void resolve(std::string json) override
    {
        log_answer("resolved");
        std::move(m_reply).resolve(std::move(json));
        m_answered();
    }

    void reject(std::string json) override
    {
        log_answer("rejected");
        std::move(m_reply).reject(std::move(json));
        m_answered();
    }

private:
    void log_answer(std::string_view outcome) const
    {
        ORVANE_LOG_DEBUG("orvane_launcher::bridge", "answered a command",
                         { { "command", m_command }, { "outcome", outcome } });
    }

    std::string m_command;
    shell::Reply m_reply;
    std::function<void()> m_answered;
};

} // namespace

void ShellBridge::forward(shell::Invocation invocation, LauncherBackend& backend)
{
    std::optional<ProgressChannel> channel;
    auto arguments = std::move(invocation.args_json);
    if (invocation.progress.active()) {
        channel = open_channel(invocation.progress);
        arguments = with_progress_argument(arguments, *channel);
    }
    auto answered = [this, channel] {
        if (channel)
            close_channel(*channel);
    };
    Invoke invoke { invocation.command, std::move(arguments),
                    std::make_unique<ShellResponder>(invocation.command, std::move(invocation.reply), answered) };
    // A name the dispatcher does not know leaves the invoke, responder included, untouched.
    if (!backend.dispatch_command(std::move(invoke)))
        invoke.responder->reject(command_not_found_error(invocation.command));
}

void ShellBridge::emit(std::string_view event, std::string payload)
{
    ORVANE_LOG_DEBUG("orvane_launcher::bridge", "sent an event to the page", { { "event", event } });
    m_emitter.emit(event, std::move(payload));
}

void ShellBridge::send(ProgressChannel channel, std::string message)
{
    // A channel whose call has been answered is gone; its late messages have no one left to read them. The
    // shell's channel is called on a copy, outside the lock, so a slow send never holds up calls and answers.
    std::optional<shell::ProgressChannel> open;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_channels.find(channel.id); found != m_channels.end())
            open = found->second;
    }
    if (open)
        open->send(std::move(message));
}

ProgressChannel ShellBridge::open_channel(shell::ProgressChannel progress)
{
    std::lock_guard lock(m_mutex);
    auto const id = m_next_channel++;
    m_channels.emplace(id, std::move(progress));
    return ProgressChannel { id };
}

void ShellBridge::close_channel(ProgressChannel channel)
{
    std::lock_guard lock(m_mutex);
    m_channels.erase(channel.id);
}

} // namespace orvane::launcher
