#include "commands/command_bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "file_text.hpp"
#include "recording_responder.hpp"
#include "recording_sink.hpp"
#include "state_fixture.hpp"

#include <orvane/core/json_codec.hpp>

#include <gtest/gtest.h>

#include <set>

using orvane::testing::file_text;
using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::Answers;
using launcher::testing::make_invoke;

namespace {

struct ListedCommand {
    std::string name;
    std::string mode;
};

struct CommandFile {
    std::vector<ListedCommand> commands;
};

class CommandTable : public ::testing::Test {
protected:
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    core::TaskRuntime runtime { core::RuntimeOptions { .worker_threads = 2 } };
    CommandDispatcher dispatcher { runtime, events };
};

class RegisteredBodies : public launcher::testing::StateFixture {
protected:
    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
};

} // namespace

template <>
struct json::Codec<ListedCommand> : json::RecordCodec<ListedCommand> {
    static constexpr std::string_view name = "ListedCommand";
    static constexpr auto fields = std::tuple { json::required("name", &ListedCommand::name),
                                                json::required("mode", &ListedCommand::mode) };
};

template <>
struct json::Codec<CommandFile> : json::RecordCodec<CommandFile> {
    static constexpr std::string_view name = "CommandFile";
    static constexpr auto fields = std::tuple { json::required("commands", &CommandFile::commands) };
};

// The file is what the front end reads; the C++ table is generated from it. They must agree in every entry.
TEST(CommandNames, FileAndTableAgree)
{
    auto const file = json::from_json<CommandFile>(file_text(ORVANE_COMMAND_NAMES_JSON));
    ASSERT_TRUE(file) << file.error().text();
    ASSERT_EQ(file->commands.size(), 83u);
    ASSERT_EQ(command_list.size(), 83u);
    std::set<std::string> unique;
    std::size_t inline_count = 0;
    for (std::size_t i = 0; i < file->commands.size(); ++i) {
        auto const& listed = file->commands[i];
        SCOPED_TRACE(listed.name);
        unique.insert(listed.name);
        EXPECT_EQ(command_list[i].name, listed.name);
        auto const mode = command_list[i].mode;
        EXPECT_EQ(mode == CommandMode::Inline ? "inline" : mode == CommandMode::Blocking ? "blocking" : "task",
                  listed.mode);
        inline_count += listed.mode == "inline" ? 1 : 0;
    }
    EXPECT_EQ(unique.size(), 83u);
    EXPECT_EQ(inline_count, 3u);
    for (auto name : { "update_history", "voxmere_play", "voxmere_games" })
        EXPECT_EQ(command_list[*find_command(name)].mode, CommandMode::Inline) << name;
}

// Every body the program registers declares whether it waits; one that waits (network, child process, lock,
// file work that grows with the player's data) must be on the blocking pool, and the pool is for those alone, so
// the fixed workers stay free for the quick commands and the cancels.
TEST_F(RegisteredBodies, ABodyThatWaitsRunsOnTheBlockingPoolAndOnlyThere)
{
    auto const state = build();
    ASSERT_TRUE(state);
    register_command_bodies(dispatcher, state, CommandServices {});
    for (std::size_t index = 0; index < command_count; ++index) {
        auto const& command = command_list[index];
        SCOPED_TRACE(command.name);
        auto const pace = dispatcher.declared_pace(index);
        ASSERT_TRUE(pace.has_value()) << "no body registered";
        EXPECT_EQ(*pace == BodyPace::Waits, command.mode == CommandMode::Blocking);
    }
}

TEST_F(CommandTable, EveryListedNameIsHandledAndAnsweredOnce)
{
    for (auto const& command : command_list)
        EXPECT_TRUE(dispatcher.dispatch_command(make_invoke(std::string(command.name), "{}", answers)))
            << command.name;
    // Without bodies every command answers: an argument failure or "unsupported", each exactly once.
    auto const all = answers->wait_for(command_list.size());
    EXPECT_EQ(all.size(), command_list.size());
    for (auto const& answer : all)
        EXPECT_FALSE(answer.resolved) << answer.json;
}

TEST_F(CommandTable, NearMissesAreNotHandled)
{
    std::string const names[] = {
        "Ai_chat", "ai_chat ", " ai_chat", "ai", "", "ai_cha", "AI_CHAT",
        std::string(25, 'a'), "instance_archive_inspectx", // 25 bytes: one past the longest name
        "instance_archive_inspecT", std::string("ai_chat\0", 8),
    };
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        auto invoke = make_invoke(name, "{}", answers);
        EXPECT_FALSE(dispatcher.dispatch_command(std::move(invoke)));
        // Not handled leaves the invoke with the caller, responder included, for the shell's own rejection.
        EXPECT_NE(invoke.responder, nullptr);
    }
    EXPECT_TRUE(dispatcher.dispatch_command(make_invoke("ai_chat", "{}", answers)));
    EXPECT_EQ(answers->wait_for(1).size(), 1u);
    EXPECT_EQ(answers->count(), 1u);
}
