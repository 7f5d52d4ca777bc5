/*
 * Binds the assistant's argument types to the functions that carry them out. Each body captures
 * the shared app state and passes the arguments on; the bodies for a turn and for the status also
 * share one set of options, and undo has a gate of its own. Bodies that wait on the model server
 * or on a sync to disk are registered as Waits, so that they are not taken for quick ones.
 */
#include "commands/assistant/assistant_commands.hpp"

#include "state/accessors.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

void register_assistant_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                                 AssistantOptions options)
{
    // Shared and const: the bodies outlive this call, and two of them read the same options.
    auto const shared_options = std::make_shared<AssistantOptions const>(std::move(options));
    // One gate for all undo calls. A gate made inside the body would be new on each call and could
    // not see an undo already running.
    auto const undo_gate = std::make_shared<UndoGate>();
    dispatcher.set_body<args::AiChat>(
        BodyPace::Waits, [state, shared_options](args::AiChat args, CommandContext const& context) {
            return answer_question(*state, context.events, std::move(args), *shared_options);
        });
    dispatcher.set_body<args::AiCancel>(
        BodyPace::Quick, [state](args::AiCancel args, CommandContext const&) -> CommandResult<bool> {
            // The key is built from the conversation id, so conversation 7 gives "ai:7". It has to
            // match the key the running turn is registered under, or the stop finds nothing.
            return request_cancel(*state, fmt::format("ai:{}", args.conversation_id));
        });
    dispatcher.set_body<args::AiConversations>(
        BodyPace::Quick, [state](args::AiConversations args, CommandContext const&) {
            return ai_conversations(*state, std::move(args));
        });
    dispatcher.set_body<args::AiConversation>(
        BodyPace::Quick, [state](args::AiConversation args, CommandContext const&) {
            return ai_conversation(*state, std::move(args));
        });
    dispatcher.set_body<args::AiConversationDelete>(BodyPace::Quick,
        [state](args::AiConversationDelete args, CommandContext const&) -> CommandResult<void> {
            ORVANE_TRY_COMMAND(state->db.delete_ai_conversation(args.id));
            return {};
        });
    // The return type is spelled out because ai_status gives a plain AiStatus, which has to be
    // wrapped as a successful CommandResult.
    dispatcher.set_body<args::AiStatus>(
        BodyPace::Waits, [state, shared_options](args::AiStatus, CommandContext const&) -> CommandResult<AiStatus> {
            return ai_status(*state, *shared_options);
        });
    // Applying and undoing write instance.json or server.properties and sync them to disk, the instance's file
    // under the lock every instance.json writer holds through its own sync.
    dispatcher.set_body<args::AiToolApply>(
        BodyPace::Waits, [state](args::AiToolApply args, CommandContext const& context) {
            return ai_tool_apply(*state, context.events, std::move(args));
        });
    dispatcher.set_body<args::AiActionUndo>(
        BodyPace::Waits, [state, undo_gate](args::AiActionUndo args, CommandContext const&) {
            return ai_action_undo(*state, *undo_gate, args);
        });
    dispatcher.set_body<args::AiActionsRecent>(
        BodyPace::Quick, [state](args::AiActionsRecent args, CommandContext const&) {
            return ai_actions_recent(*state, args);
        });
}

} // namespace orvane::launcher
