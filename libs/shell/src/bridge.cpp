/*
 * Carries calls from the page to the program's handlers, and answers, progress and events back. A
 * message arrives as a WebKit signal, is parsed, checked for origin and form, and goes to the
 * shell or the invoke handler with a Reply bound to its call number. What the handlers send back
 * is pushed into the shared outbox, whose sink, set here, runs it in the page as a script. The
 * bridge must be destroyed while its view still exists, since the destructor reaches the signal
 * through the view.
 */
#include "bridge.hpp"

#include "asset_scheme.hpp"
#include "error_json.hpp"
#include "guarded_call.hpp"

#include <shell_bridge_script.hpp>

#include <orvane/core/json.hpp>

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

namespace orvane::shell {

namespace {

// The script message handler the page's bridge posts to: window.webkit.messageHandlers.orvane.
constexpr std::string_view bridge_handler_name = "orvane";

struct ParsedCall {
    std::string kind;
    std::string name;
    std::string args_json;
    std::uint64_t channel = 0;
};

// Gives nothing for a missing member, a value that is not a number, or a number of another kind
// than unsigned, so callers need no further check.
std::optional<std::uint64_t> unsigned_member(json::Value const& document, std::string_view key)
{
    auto const* member = document.find(key);
    if (member == nullptr || !member->is_number() || member->number_kind() != json::NumberKind::Unsigned)
        return std::nullopt;
    return member->as_unsigned();
}

// The page sends one JSON text per call, numbered by the page; anything else is refused without reaching a handler.
// A message without a call number cannot be answered and is dropped.
struct ReceivedCall {
    std::uint64_t number = 0;
    std::optional<ParsedCall> call;
};

std::optional<ReceivedCall> parse_call(JSCValue* value)
{
    if (!jsc_value_is_string(value))
        return std::nullopt;
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), &g_free);
    auto document = json::parse(text.get());
    if (!document || !document->is_object())
        return std::nullopt;
    auto const number = unsigned_member(*document, "call");
    // Zero counts as no number: {"call":0} is dropped without an answer.
    if (!number || *number == 0)
        return std::nullopt;
    // From here on the number is known, so a malformed rest returns it without a call, and the
    // page can be told. {"call":7} alone yields number 7 and is rejected by receive.
    ReceivedCall received { *number, std::nullopt };
    auto const* kind = document->find("kind");
    auto const* name = document->find("name");
    if (kind == nullptr || !kind->is_string() || name == nullptr || !name->is_string())
        return received;
    // A missing or unusable channel becomes 0, which receive takes as no progress wanted.
    ParsedCall call { kind->as_string(), name->as_string(), "{}", unsigned_member(*document, "channel").value_or(0) };
    if (auto const* args = document->find("args"))
        call.args_json = json::write(*args);
    received.call = std::move(call);
    return received;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    run_guarded("a call from the page",
                [&] { static_cast<Bridge*>(data)->receive(webkit_javascript_result_get_js_value(result)); });
}

} // namespace

Bridge::Bridge(WebKitWebView* view, std::shared_ptr<Outbox> outbox, BridgeHandlers handlers)
    : m_view(view), m_outbox(std::move(outbox)), m_handlers(std::move(handlers))
{
    auto* manager = webkit_web_view_get_user_content_manager(m_view);
    std::string script(embedded::shell_bridge_script());
    // Runs at document start, so the bridge is in place before the page's own scripts, and in the
    // top frame only, so embedded frames do not get it.
    auto* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);

    std::string name(bridge_handler_name);
    // Connected before the handler name is registered, so no message can arrive while nobody
    // listens.
    m_signal = g_signal_connect(manager, ("script-message-received::" + name).c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler(manager, name.c_str());
    m_outbox->set_sink([this](std::vector<Outgoing> items) { deliver(items); });
}

// Both the sink and the signal hold a bare pointer to this bridge; left in place, the next batch
// or message would use a destroyed object.
Bridge::~Bridge()
{
    m_outbox->set_sink(nullptr);
    auto* manager = webkit_web_view_get_user_content_manager(m_view);
    g_signal_handler_disconnect(manager, m_signal);
}

void Bridge::receive(JSCValue* value)
{
    auto received = parse_call(value);
    if (!received)
        return;
    // Made before the checks, so each refusal below settles the page's promise instead of leaving
    // it open.
    auto answer = make_reply(received->number);
    // Only our own pages may call: the view never navigates elsewhere, and this check holds if it ever did.
    char const* page = webkit_web_view_get_uri(m_view);
    // The address is null when the view has loaded nothing yet, which is refused like a foreign
    // page.
    if (page == nullptr || !is_own_origin(page)) {
        std::move(answer).reject(error_json("not_allowed", "Calls are accepted only from the application's own page."));
        return;
    }
    auto& call = received->call;
    if (!call || (call->kind != "invoke" && call->kind != "shell")) {
        std::move(answer).reject(error_json("invalid_input", "The call is not a well-formed message."));
        return;
    }
    // Operations of the shell get no progress channel; a channel number sent with one is ignored.
    if (call->kind == "shell") {
        m_handlers.shell(call->name, call->args_json, std::move(answer));
        return;
    }
    if (!m_handlers.invoke) {
        std::move(answer).reject(error_json("internal", "No command handler is installed."));
        return;
    }
    ProgressChannel progress;
    // The sender shares ownership of the outbox and does not touch the bridge, so a command still
    // working on another thread may report after the bridge has gone. Without a channel, the
    // default one drops what is sent.
    if (call->channel != 0)
        progress = ProgressChannel([outbox = m_outbox, channel = call->channel](std::string payload) {
            outbox->push(OutgoingProgress { channel, std::move(payload) });
        });
    m_handlers.invoke(
        Invocation { std::move(call->name), std::move(call->args_json), std::move(answer), std::move(progress) });
}

// The Reply holds the outbox and the call number rather than the bridge, so it too may outlive the
// bridge and be answered late.
Reply Bridge::make_reply(std::uint64_t call) const
{
    // Answers go through the outbox so they reach the page after the progress sent before them.
    return Reply([outbox = m_outbox, call](Answer answer) { outbox->push(OutgoingAnswer { call, std::move(answer) }); });
}

void Bridge::deliver(std::vector<Outgoing> const& items)
{
    // One script for the whole batch: events, progress and answers reach the page in the order they were sent.
    auto script = delivery_script(items);
    // Starts the script and returns without waiting. No completion callback is given, so a script
    // error in the page is not reported here.
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

} // namespace orvane::shell
