/*
 * Queues named events for the page in the outbox; an emitter without an outbox drops them.
 */
#include <orvane/shell/event_emitter.hpp>

#include "outbox.hpp"

namespace orvane::shell {

void EventEmitter::emit(std::string_view event_name, std::string payload_json) const
{
    if (m_outbox)
        m_outbox->push(OutgoingEvent { std::string(event_name), std::move(payload_json) });
}

} // namespace orvane::shell
