/*
 * Collects messages for the page and turns a batch of them into one script. push() appends under
 * the lock and calls m_wake only when no wake is outstanding. On the main thread drain() swaps the
 * whole queue out through take() and passes it to the sink. delivery_script() writes such a batch
 * as an array of tagged entries, with answer_text() wrapping each call's result.
 */
#include "outbox.hpp"

#include "error_json.hpp"

#include <orvane/core/json.hpp>
#include <orvane/core/utf8.hpp>

#include <string>

namespace orvane::shell {

void Outbox::push(Outgoing item)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_items.push_back(std::move(item));
        // The exchange yields the old flag: the first push after a take sees false and wakes,
        // later ones see true and only append.
        wake = !std::exchange(m_wake_pending, true);
    }
    if (wake)
        m_wake();
}

std::vector<Outgoing> Outbox::take()
{
    std::lock_guard lock(m_mutex);
    // Cleared under the same lock as the swap, so an item pushed after this take asks for a new
    // wake.
    m_wake_pending = false;
    return std::exchange(m_items, {});
}

void Outbox::set_sink(Sink sink)
{
    m_sink = std::move(sink);
    drain();
}

void Outbox::drain()
{
    if (!m_sink) {
        // The items stay queued, but this wake is spent, so the next push asks again.
        std::lock_guard lock(m_mutex);
        m_wake_pending = false;
        return;
    }
    auto items = take();
    // The lock is free again here, so the sink may push without deadlocking.
    if (!items.empty())
        m_sink(std::move(items));
}

void Outbox::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    // A wake already under way finds the queue empty, and drain() then skips the sink.
    m_items.clear();
}

namespace {

// The script must be UTF-8 as a whole, or WebKit refuses the batch: a bad byte in one payload would lose them all.
void append_text_literal(std::string& script, std::string_view text)
{
    if (core::is_valid_utf8(text))
        json::append_quoted(script, text);
    else
        json::append_quoted(script, core::utf8_lossy(text));
}

} // namespace

std::string answer_text(Answer const& answer)
{
    bool resolved = answer.outcome == Outcome::Resolved;
    std::string text = resolved ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    // An answer that is not JSON would leave the page's promise to throw inside the bridge.
    if (json::parse(answer.json_text))
        text += answer.json_text;
    else
        text += resolved ? "null" : error_json("internal", "The command answered with text that is not JSON.");
    text += '}';
    return text;
}

std::string delivery_script(std::span<Outgoing const> items)
{
    std::string script = "window.__ORVANE__&&window.__ORVANE__.__deliver([";
    bool first = true;
    for (auto const& item : items) {
        if (auto const* event = std::get_if<OutgoingEvent>(&item)) {
            // An event "tick" with payload 1 becomes ["e","tick","1"]; only entries after the
            // first start with a comma.
            script += first ? "[\"e\"," : ",[\"e\",";
            append_text_literal(script, event->name);
            script += ',';
            append_text_literal(script, event->payload_json);
        } else if (auto const* progress = std::get_if<OutgoingProgress>(&item)) {
            script += first ? "[\"p\"," : ",[\"p\",";
            script += std::to_string(progress->channel);
            script += ',';
            append_text_literal(script, progress->payload_json);
        } else {
            auto const& answer = std::get<OutgoingAnswer>(item);
            script += first ? "[\"a\"," : ",[\"a\",";
            script += std::to_string(answer.call);
            script += ',';
            append_text_literal(script, answer_text(answer.answer));
        }
        script += ']';
        first = false;
    }
    script += "]);";
    return script;
}

} // namespace orvane::shell
