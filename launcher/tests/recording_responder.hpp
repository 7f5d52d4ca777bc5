// A Responder that records its answers where a test can wait for them, and counts calls so a second answer or
// an answer to an unhandled invoke shows up.
#pragma once

#include "bridge/responder.hpp"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::launcher::testing {

struct Answer {
    bool resolved = false;
    std::string json;
};

class Answers {
public:
    void add(Answer answer)
    {
        {
            std::lock_guard const lock(m_mutex);
            m_answers.push_back(std::move(answer));
        }
        m_changed.notify_all();
    }

    // Blocks until `count` answers arrived, then returns all of them.
    std::vector<Answer> wait_for(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_answers.size() >= count; });
        return m_answers;
    }

    std::size_t count()
    {
        std::lock_guard const lock(m_mutex);
        return m_answers.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Answer> m_answers;
};

class RecordingResponder final : public Responder {
public:
    explicit RecordingResponder(std::shared_ptr<Answers> answers) : m_answers(std::move(answers)) { }
    void resolve(std::string json) override { m_answers->add({ true, std::move(json) }); }
    void reject(std::string json) override { m_answers->add({ false, std::move(json) }); }

private:
    std::shared_ptr<Answers> m_answers;
};

inline Invoke make_invoke(std::string command, std::string arguments, std::shared_ptr<Answers> const& answers)
{
    return { std::move(command), std::move(arguments), std::make_unique<RecordingResponder>(answers) };
}

} // namespace orvane::launcher::testing
