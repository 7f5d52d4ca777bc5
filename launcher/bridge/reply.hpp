// Holds an invoke's responder and guarantees it one answer: the first resolve or reject goes through, and a
// Reply dropped unanswered (a body that ended without answering, a task the runtime dropped at shut-down)
// rejects with the command error "internal".
#pragma once

#include "bridge/command_error.hpp"
#include "bridge/responder.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace orvane::launcher {

class Reply {
public:
    Reply(std::string_view command, std::unique_ptr<Responder> responder);
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) = delete;
    Reply(Reply const&) = delete;
    ~Reply();

    void resolve(std::string json);
    void reject(std::string json);
    void reject(CommandError const& error);

    [[nodiscard]] bool answered() const { return m_responder == nullptr; }

private:
    std::string_view m_command; // Points into the command list, which lives for the whole program.
    std::unique_ptr<Responder> m_responder;
};

} // namespace orvane::launcher
