// What the model is shown: the order of the messages, the contexts' exact lines and the cut that keeps a tool
// result within its budget without splitting a character.
#include <orvane/ai/system_prompt.hpp>

#include <orvane/ai/tool_table.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace orvane;
using namespace orvane::ai;

// Checks the message list that build_system_prompt makes from a PromptContext, and the cut that
// truncate_for_prompt applies to long text. The system prompt comes first, then a message for each
// context that is set, then the history, and the question last. Expected texts are compared by
// exact wording, so a changed label or line break in a context fails here.
TEST(SystemPrompt, OrdersContextHistoryAndQuestion)
{
    PromptContext bare;
    bare.question = "Why?";
    // Entry 1 is blank and is dropped, but still counts towards the limit of 40: m0 to m39 are
    // considered, 39 remain, and m40 is left out. From m2 on, an entry's number is also its
    // message index.
    for (int index = 0; index < 41; ++index)
        bare.history.push_back({ index % 2 == 0 ? "user" : "assistant", index == 1 ? "   " : fmt::format("m{}", index) });
    auto const messages = build_system_prompt(bare);
    // System, 40 history entries minus the blank one, the question.
    ASSERT_EQ(messages.size(), 1u + 39u + 1u);
    EXPECT_EQ(messages.front(), (ChatMessage { "system", system_prompt_head() }));
    EXPECT_EQ(messages[1].content, "m0");
    EXPECT_EQ(messages[2].content, "m2");
    EXPECT_EQ(messages[39].content, "m39");
    EXPECT_EQ(messages.back(), (ChatMessage { "user", "Why?" }));

    PromptContext full;
    full.question = "Crash?";
    // The two empty optionals must leave no line at all: the heap follows the loader directly, and
    // the mod count follows the heap.
    InstanceContext instance { "Pack", "1.20.1", "fabric", std::nullopt, 4096, std::nullopt, 81, {} };
    // One name more than the list shows: m00 to m79 are printed and m80 becomes the "1 more".
    for (int index = 0; index < 81; ++index)
        instance.mod_files.push_back(fmt::format("m{:02}.jar", index));
    full.instance = instance;
    full.server = ServerContext { "Survival", "paper", "1.21", "running", 2048, 25565, true };
    full.log = "nothing to see\n";
    auto const with_context = build_system_prompt(full);
    ASSERT_EQ(with_context.size(), 5u);
    auto const& instance_text = with_context[1].content;
    EXPECT_TRUE(instance_text.starts_with("Context about the instance in question:\n- name: Pack\n- Minecraft version: "
                                          "1.20.1\n- loader: fabric\n- allocated heap: 4096 MB\n- installed mods: 81\n- mod files: m00.jar, m01.jar"));
    EXPECT_TRUE(instance_text.ends_with("m79.jar\n  (\u2026 1 more)\n")) << instance_text;
    EXPECT_EQ(with_context[2].content, "Context about the server in question:\n- name: Survival\n- software: paper 1.21\n"
                                       "- port: 25565\n- allocated heap: 2048 MB\n- state: running\n- EULA accepted: yes\n");
    // The log keeps its own line feed and another precedes the closing fence, hence the blank
    // line.
    EXPECT_EQ(with_context[3].content, "Log excerpt (trimmed to 8192 bytes):\n```\nnothing to see\n\n```\n"
                                       "(Deterministic pre-scan of these logs found: no known pattern)");
    // With an analysis set, its message takes index 3 and the log moves to 4, now ending at the
    // fence without the pre-scan sentence.
    full.analysis = diagnostics::Analysis {};
    auto const analysed = build_system_prompt(full);
    EXPECT_TRUE(analysed[3].content.starts_with("Deterministic analysis of the crash report or log:\n- kind: Unknown\n"));
    EXPECT_TRUE(analysed[4].content.ends_with("```"));
}

TEST(SystemPrompt, TruncatesOnACharacterBoundary)
{
    std::string const exact(8192, 'a');
    EXPECT_EQ(truncate_for_prompt(exact), exact);
    // Byte 8192 falls inside a three-byte character that starts at byte 8190.
    auto const text = std::string(8190, 'a') + "\u20ac" + "tail";
    // The cut steps back from 8192 to 8190, and the marker is added after it, so the limit bounds
    // the kept text and not the whole result.
    EXPECT_EQ(truncate_for_prompt(text), std::string(8190, 'a') + "\u2026[truncated]");
}
