// Keeps the webview on our own pages: navigation anywhere else and requests for new windows are refused. Links
// meant for the outside reach the opener through the bridge's link interception, not through navigation.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace orvane::shell {

// Main thread.
void connect_navigation_policy(WebKitWebView* view);

} // namespace orvane::shell
