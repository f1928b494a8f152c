#pragma once

class QWidget;

namespace pym_ui {

// A control whose open list lies in the window's top layer, above every page (the user
// choice of the login page). Whatever opens over the page closes the list first, so that
// it gets the clicks and the keys itself.
class PopupListOwner
{
public:
    virtual ~PopupListOwner() = default;
    virtual void closePopupList() = 0;
};

// Closes the open lists of every PopupListOwner inside `area`, and the application's popup
// windows (menus, a popup dialog), which would keep the mouse and the keyboard.
void closePopupLists(QWidget& area);

} // namespace pym_ui
