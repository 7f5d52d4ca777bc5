/*
 * Gives a call at most one answer, and a rejection when its Reply goes away unanswered. Resolving,
 * rejecting, assignment and destruction share one function, answer, which empties the Reply.
 */
#include <orvane/shell/invocation.hpp>

#include <utility>

namespace orvane::shell {

// The moved-from Reply is left empty, so its destructor sends nothing.
Reply::Reply(Reply&& other) noexcept : m_deliver(std::exchange(other.m_deliver, nullptr)) { }

Reply& Reply::operator=(Reply&& other) noexcept
{
    if (this != &other) {
        // The call held so far is rejected before its function is overwritten; otherwise it would
        // never be answered.
        answer(Outcome::Rejected, unanswered_call_error());
        m_deliver = std::exchange(other.m_deliver, nullptr);
    }
    return *this;
}

Reply::~Reply()
{
    answer(Outcome::Rejected, unanswered_call_error());
}

void Reply::resolve(std::string json_text) &&
{
    answer(Outcome::Resolved, std::move(json_text));
}

void Reply::reject(std::string json_text) &&
{
    answer(Outcome::Rejected, std::move(json_text));
}

void Reply::answer(Outcome outcome, std::string json_text)
{
    // Taking the function out first makes a second answer a no-op, whichever path it comes by.
    auto deliver = std::exchange(m_deliver, nullptr);
    if (deliver)
        deliver(Answer { outcome, std::move(json_text) });
}

std::string unanswered_call_error()
{
    return R"({"code":"internal","message":"The command ended without an answer.","detail":null})";
}

void ProgressChannel::send(std::string json_text) const
{
    // A channel without a function drops progress silently.
    if (m_send)
        m_send(std::move(json_text));
}

} // namespace orvane::shell
