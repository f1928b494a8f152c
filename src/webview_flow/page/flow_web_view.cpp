/*
 * Builds the right-click menu afresh for each request out of the page's own actions, so a choice
 * runs in the engine with no slot here. An editable field comes before selected text; with
 * neither, no menu opens.
 */
#include "webview_flow/page/flow_web_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWebEngineContextMenuRequest>

namespace webview_flow {

FlowWebView::FlowWebView(QWidget* parent)
    : QWebEngineView(parent)
{
}

void FlowWebView::contextMenuEvent(QContextMenuEvent* event)
{
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    QWebEnginePage* shown = page();
    if (request == nullptr || shown == nullptr)
        return;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this call and deletes itself when
    // closed. The actions belong to the page and outlive the menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (request->isContentEditable()) {
        // the engine keeps each action's state for the field the menu is for
        menu->addAction(shown->action(QWebEnginePage::Undo));
        menu->addAction(shown->action(QWebEnginePage::Redo));
        menu->addSeparator();
        menu->addAction(shown->action(QWebEnginePage::Cut));
        menu->addAction(shown->action(QWebEnginePage::Copy));
        menu->addAction(shown->action(QWebEnginePage::Paste));
        menu->addSeparator();
        menu->addAction(shown->action(QWebEnginePage::SelectAll));
    } else if (!request->selectedText().isEmpty()) {
        menu->addAction(shown->action(QWebEnginePage::Copy));
    } else {
        delete menu;
        return; // nothing of ours to offer there
    }
    menu->popup(event->globalPos());
}

} // namespace webview_flow
