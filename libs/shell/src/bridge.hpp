// The host's end of window.__ORVANE__: takes the page's calls from the script-message handler, hands them on,
// and sends events, progress and answers back through the outbox.
#pragma once

#include "outbox.hpp"

#include <orvane/shell/invocation.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;
typedef struct _JSCContext JSCContext;

namespace orvane::shell {

struct BridgeHandlers {
    InvokeHandler invoke;
    // A shell operation: its name (already known to be allowed or not, the handler decides), its arguments.
    std::function<void(std::string const& operation, std::string const& args_json, Reply reply)> shell;
};

class Bridge {
public:
    // Injects the bridge script and registers the message handler on `view`'s content manager. Main thread.
    Bridge(WebKitWebView* view, std::shared_ptr<Outbox> outbox, BridgeHandlers handlers);
    Bridge(Bridge const&) = delete;
    Bridge& operator=(Bridge const&) = delete;
    // Stops delivery; calls still open are left to WebKit, which fails them when the page goes.
    ~Bridge();

    // Signal entry; public only for the C callback.
    void receive(JSCValue* value, WebKitScriptMessageReply* reply);

private:
    struct PendingCall {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
    };

    void deliver(std::vector<Outgoing> items);
    void answer(std::uint64_t call, Answer const& answer);
    void refuse(WebKitScriptMessageReply* reply, JSCContext* context, std::string const& error) const;
    [[nodiscard]] Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context);

    WebKitWebView* m_view;
    std::shared_ptr<Outbox> m_outbox;
    BridgeHandlers m_handlers;
    std::unordered_map<std::uint64_t, PendingCall> m_pending;
    std::uint64_t m_next_call = 1;
    unsigned long m_signal = 0;
};

// The text the bridge script settles a call with: {"ok":true,"value":…} or {"ok":false,"error":…}. Pure.
[[nodiscard]] std::string answer_text(Answer const& answer);

} // namespace orvane::shell
