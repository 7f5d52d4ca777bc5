#include "navigation_policy.hpp"

#include "asset_scheme.hpp"

#include <webkit2/webkit2.h>

#include <string_view>

namespace orvane::shell {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // about:blank is what an empty frame of our own page loads.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_own_origin(uri) || uri == "about:blank"))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open and target=_blank ask for a new view; there is only ever the one.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr;
}

} // namespace

void connect_navigation_policy(WebKitWebView* view)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

} // namespace orvane::shell
