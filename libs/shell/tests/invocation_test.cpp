/*
 * Checks that each Reply leads to exactly one Answer, whether it is resolved, rejected, dropped,
 * moved or assigned over. Recorded stands in for the receiving side and collects the answers, so
 * the tests count them as well as read them. The last test covers ProgressChannel, which may send
 * many times or have no receiver.
 */
#include <orvane/shell/invocation.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvane::shell {
namespace {

// Each reply keeps a pointer to this object, so Recorded must outlive its replies and stay in
// place.
struct Recorded {
    std::vector<Answer> answers;
    [[nodiscard]] Reply reply()
    {
        return Reply([this](Answer answer) { answers.push_back(std::move(answer)); });
    }
};

TEST(Reply, AnswersExactlyOnce)
{
    Recorded recorded;
    auto reply = recorded.reply();
    std::move(reply).resolve(R"({"id":1})");
    // The second call on the used reply is ignored, not an error.
    std::move(reply).reject(R"({"code":"late"})");
    ASSERT_EQ(recorded.answers.size(), 1u);
    EXPECT_EQ(recorded.answers[0].outcome, Outcome::Resolved);
    EXPECT_EQ(recorded.answers[0].json_text, R"({"id":1})");
}

// A command body that forgets its reply (an early return, an exception caught and dropped) must not leave the
// page's promise pending forever.
TEST(Reply, DroppedUnansweredRejectsWithInternalError)
{
    Recorded recorded;
    {
        // The block's end destroys the reply, which triggers the answer.
        auto reply = recorded.reply();
    }
    ASSERT_EQ(recorded.answers.size(), 1u);
    EXPECT_EQ(recorded.answers[0].outcome, Outcome::Rejected);
    EXPECT_EQ(recorded.answers[0].json_text, unanswered_call_error());
}

TEST(Reply, MovingHandsOverTheDutyToAnswer)
{
    Recorded first;
    Recorded second;
    {
        auto moved_from = first.reply();
        auto moved_to = std::move(moved_from);
        // Assigning over a live reply settles the one it replaces.
        auto other = second.reply();
        other = std::move(moved_to);
        EXPECT_EQ(second.answers.size(), 1u);
        // Joining first makes the recorded answer visible here without a lock. The emptied replies
        // then die at the block's end and must add nothing.
        std::thread([reply = std::move(other)]() mutable { std::move(reply).reject(R"({"code":"x"})"); }).join();
    }
    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_EQ(first.answers[0].outcome, Outcome::Rejected);
    EXPECT_EQ(first.answers[0].json_text, R"({"code":"x"})");
    EXPECT_EQ(second.answers.size(), 1u);
}

TEST(ProgressChannel, InactiveChannelDropsWhatItIsSent)
{
    ProgressChannel silent;
    EXPECT_FALSE(silent.active());
    silent.send("{}");

    std::vector<std::string> sent;
    ProgressChannel channel([&](std::string payload) { sent.push_back(std::move(payload)); });
    // A copy sends to the same receiver as the original.
    auto copy = channel;
    channel.send("1");
    copy.send("2");
    EXPECT_EQ(sent, (std::vector<std::string> { "1", "2" }));
}

} // namespace
} // namespace orvane::shell
