#include "bridge/reply.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

Reply::Reply(std::string_view command, std::unique_ptr<Responder> responder)
    : m_command(command), m_responder(std::move(responder))
{
}

Reply::~Reply()
{
    if (!m_responder)
        return;
    try {
        reject(command_error_msg("internal", fmt::format("command {} ended without an answer", m_command)));
    } catch (...) {
        // Out of memory while composing the text: the responder is gone either way, and a destructor may not throw.
    }
}

void Reply::resolve(std::string json)
{
    if (auto responder = std::move(m_responder))
        responder->resolve(std::move(json));
}

void Reply::reject(std::string json)
{
    if (auto responder = std::move(m_responder))
        responder->reject(std::move(json));
}

void Reply::reject(CommandError const& error)
{
    reject(serialize_command_error(error));
}

} // namespace orvane::launcher
