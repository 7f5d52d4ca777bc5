// Asking the user to confirm a step through a message box with two buttons. The window program answers with the
// shell's message box, the web test harness from its queue of scripted answers.
#pragma once

#include <string>

namespace orvane::launcher {

struct ConfirmRequest {
    std::string title;
    std::string text;
    std::string accept_label;  // The first button: the answer true.
    std::string decline_label; // The second button: the answer false.
};

class Confirmer {
public:
    virtual ~Confirmer() = default;
    // Blocks until the user has answered; false when declined or when the box was closed. Any thread but the
    // main one.
    [[nodiscard]] virtual bool confirm(ConfirmRequest const& request) = 0;
};

} // namespace orvane::launcher
