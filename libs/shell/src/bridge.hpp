// The host's end of window.__ORVANE__: takes the page's calls from the script-message handler, hands them on,
// and sends events, progress and answers back through the outbox.
#pragma once

#include "outbox.hpp"

#include <orvane/shell/invocation.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;

namespace orvane::shell {

struct BridgeHandlers {
    InvokeHandler invoke;
    // A shell operation: its name (already known to be allowed or not, the handler decides), its arguments.
    std::function<void(std::string const& operation, std::string const& args_json, Reply reply)> shell;
};

// Calls come in as plain script messages carrying the page's own call number; answers go back in the outbox with
// events and progress. The host keeps no script value of the page past the message's signal: the webview lets go
// of the script context behind those values when it has been idle a while, and a context the host still held
// would then be torn down by the host's last release, which the system's JavaScriptCore does not survive.
class Bridge {
public:
    // Injects the bridge script and registers the message handler on `view`'s content manager. Main thread.
    Bridge(WebKitWebView* view, std::shared_ptr<Outbox> outbox, BridgeHandlers handlers);
    Bridge(Bridge const&) = delete;
    Bridge& operator=(Bridge const&) = delete;
    // Stops delivery; answers still to come are dropped with the page.
    ~Bridge();

    // Signal entry; public only for the C callback.
    void receive(JSCValue* value);

private:
    void deliver(std::vector<Outgoing> const& items);
    [[nodiscard]] Reply make_reply(std::uint64_t call) const;

    WebKitWebView* m_view;
    std::shared_ptr<Outbox> m_outbox;
    BridgeHandlers m_handlers;
    unsigned long m_signal = 0;
};

} // namespace orvane::shell
