#pragma once

namespace pym_ui {

// A widget that decides itself what Escape does while it is the top entry of a route
// stack (the popups, the single-button dialogs, the transaction panels); the stack calls
// it instead of its own rule.
class EscapeHandler
{
public:
    virtual ~EscapeHandler() = default;
    virtual void handleEscape() = 0;
};

} // namespace pym_ui
