// Sending commands through a real dispatcher and reading their one answer: the command-body fixtures mix this in.
#pragma once

#include "orvane_cmd_runner.hpp"
#include "recording_responder.hpp"

#include "bridge/command_error.hpp"
#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvane::launcher::testing {

class CommandCalls {
public:
    virtual ~CommandCalls() = default;

protected:
    // Asked for at each call, so the deriving fixture can own the dispatcher as a member built
    // after this base.
    virtual CommandDispatcher& command_dispatcher() = 0;

    Answer call(std::string command, std::string arguments)
    {
        // Answers pile up over the fixture's life, so the new one is found by position: with two
        // already there, call waits for a third and takes index 2. This relies on commands being
        // sent one at a time.
        auto const before = m_answers->count();
        EXPECT_TRUE(command_dispatcher().dispatch_command(make_invoke(std::move(command), std::move(arguments), m_answers)));
        return m_answers->wait_for(before + 1).at(before);
    }

    template <class T>
    T resolved(std::string command, std::string arguments)
    {
        auto const answer = call(std::move(command), std::move(arguments));
        // Prints the received JSON on a mismatch, since parsing an error as T would hide its
        // message.
        EXPECT_TRUE(answer.resolved) << answer.json;
        return parse<T>(answer.json);
    }

    CommandError rejected(std::string command, std::string arguments)
    {
        auto const answer = call(std::move(command), std::move(arguments));
        EXPECT_FALSE(answer.resolved) << answer.json;
        return parse<CommandError>(answer.json);
    }

private:
    std::shared_ptr<Answers> m_answers = std::make_shared<Answers>();
};

} // namespace orvane::launcher::testing
