// The page's alert() and confirm(), shown through the application's DialogProvider.
#pragma once

#include <orvane/shell/dialogs.hpp>

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace orvane::shell {

struct PageDialogs {
    DialogProvider* provider = nullptr;
    std::string title; // The product name heads every box.
};

// `dialogs` must outlive the view. Main thread.
void connect_page_dialogs(WebKitWebView* view, PageDialogs const& dialogs);

} // namespace orvane::shell
