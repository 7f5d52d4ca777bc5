#include "bridge.hpp"

#include "asset_scheme.hpp"
#include "bridge_script.hpp"
#include "error_json.hpp"
#include "guarded_call.hpp"

#include <orvane/core/json.hpp>

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

namespace orvane::shell {

namespace {

struct ParsedCall {
    std::string kind;
    std::string name;
    std::string args_json;
    std::uint64_t channel = 0;
};

// The page sends one JSON text per call; anything else is refused without reaching a handler.
std::optional<ParsedCall> parse_call(JSCValue* value)
{
    if (!jsc_value_is_string(value))
        return std::nullopt;
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), &g_free);
    auto document = json::parse(text.get());
    if (!document || !document->is_object())
        return std::nullopt;
    auto const* kind = document->find("kind");
    auto const* name = document->find("name");
    auto const* channel = document->find("channel");
    if (kind == nullptr || !kind->is_string() || name == nullptr || !name->is_string())
        return std::nullopt;
    ParsedCall call { kind->as_string(), name->as_string(), "{}", 0 };
    if (auto const* args = document->find("args"))
        call.args_json = json::write(*args);
    if (channel != nullptr && channel->is_number() && channel->number_kind() == json::NumberKind::Unsigned)
        call.channel = channel->as_unsigned();
    return call;
}

void return_text(WebKitScriptMessageReply* reply, JSCContext* context, std::string const& text)
{
    auto* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    run_guarded("a call from the page", [&] { static_cast<Bridge*>(data)->receive(value, reply); });
    return TRUE;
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

Bridge::Bridge(WebKitWebView* view, std::shared_ptr<Outbox> outbox, BridgeHandlers handlers)
    : m_view(view), m_outbox(std::move(outbox)), m_handlers(std::move(handlers))
{
    auto* manager = webkit_web_view_get_user_content_manager(m_view);
    std::string script(bridge_script());
    auto* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);

    std::string name(bridge_handler_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr);
    m_signal = g_signal_connect(manager, ("script-message-with-reply-received::" + name).c_str(),
                                G_CALLBACK(on_message), this);
    m_outbox->set_sink([this](std::vector<Outgoing> items) { deliver(std::move(items)); });
}

Bridge::~Bridge()
{
    m_outbox->set_sink(nullptr);
    auto* manager = webkit_web_view_get_user_content_manager(m_view);
    g_signal_handler_disconnect(manager, m_signal);
    for (auto& [call, pending] : m_pending) {
        webkit_script_message_reply_unref(pending.reply);
        g_object_unref(pending.context);
    }
}

void Bridge::receive(JSCValue* value, WebKitScriptMessageReply* reply)
{
    auto* context = jsc_value_get_context(value);
    // Only our own pages may call: the view never navigates elsewhere, and this check holds if it ever did.
    char const* page = webkit_web_view_get_uri(m_view);
    if (page == nullptr || !is_own_origin(page)) {
        refuse(reply, context, error_json("not_allowed", "Calls are accepted only from the application's own page."));
        return;
    }
    auto call = parse_call(value);
    if (!call || (call->kind != "invoke" && call->kind != "shell")) {
        refuse(reply, context, error_json("invalid_input", "The call is not a well-formed message."));
        return;
    }

    auto answer = make_reply(reply, context);
    if (call->kind == "shell") {
        m_handlers.shell(call->name, call->args_json, std::move(answer));
        return;
    }
    if (!m_handlers.invoke) {
        std::move(answer).reject(error_json("internal", "No command handler is installed."));
        return;
    }
    ProgressChannel progress;
    if (call->channel != 0)
        progress = ProgressChannel([outbox = m_outbox, channel = call->channel](std::string payload) {
            outbox->push(OutgoingProgress { channel, std::move(payload) });
        });
    m_handlers.invoke(Invocation { std::move(call->name), std::move(call->args_json), std::move(answer),
                                   std::move(progress) });
}

Reply Bridge::make_reply(WebKitScriptMessageReply* reply, JSCContext* context)
{
    auto call = m_next_call++;
    m_pending.emplace(call, PendingCall { webkit_script_message_reply_ref(reply),
                                          static_cast<JSCContext*>(g_object_ref(context)) });
    // Answers go through the outbox so they reach the page after the progress sent before them.
    return Reply([outbox = m_outbox, call](Answer answer) {
        outbox->push(OutgoingAnswer { call, std::move(answer) });
    });
}

void Bridge::refuse(WebKitScriptMessageReply* reply, JSCContext* context, std::string const& error) const
{
    return_text(reply, context, answer_text(Answer { Outcome::Rejected, error }));
}

void Bridge::deliver(std::vector<Outgoing> items)
{
    // One script for every run of events and progress; an answer in between ends the run so order is kept.
    std::size_t run_start = 0;
    auto flush_run = [&](std::size_t end) {
        if (end == run_start)
            return;
        auto script = delivery_script(std::span(items).subspan(run_start, end - run_start));
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    };
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (auto const* outgoing = std::get_if<OutgoingAnswer>(&items[index])) {
            flush_run(index);
            run_start = index + 1;
            answer(outgoing->call, outgoing->answer);
        }
    }
    flush_run(items.size());
}

void Bridge::answer(std::uint64_t call, Answer const& answer)
{
    auto found = m_pending.find(call);
    if (found == m_pending.end())
        return;
    auto pending = found->second;
    m_pending.erase(found);
    return_text(pending.reply, pending.context, answer_text(answer));
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
}

} // namespace orvane::shell
