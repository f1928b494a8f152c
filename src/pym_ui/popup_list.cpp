#include "pym_ui/popup_list.h"

#include <QApplication>
#include <QWidget>

namespace pym_ui {

void closePopupLists(QWidget& area)
{
    for (QWidget* child : area.findChildren<QWidget*>())
        if (auto* owner = dynamic_cast<PopupListOwner*>(child))
            owner->closePopupList();
    // one popup window may have opened another (a submenu); each close hands over to the one below
    for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break; // one that refuses stays; the loop must not spin on it
    }
}

} // namespace pym_ui
