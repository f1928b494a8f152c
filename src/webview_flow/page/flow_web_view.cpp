#include "webview_flow/page/flow_web_view.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QWebEngineContextMenuRequest>

namespace webview_flow {

FlowWebView::FlowWebView(QWidget* parent)
    : QWebEngineView(parent)
{
}

bool FlowWebView::event(QEvent* event)
{
    // the engine draws and takes input in a widget of its own inside the view, made with the
    // page and made anew when the page's process starts again
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool FlowWebView::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            if (button == Qt::BackButton && type == QEvent::MouseButtonRelease)
                emit backAsked();
            return true; // never the engine's history
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

void FlowWebView::contextMenuEvent(QContextMenuEvent* event)
{
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    QWebEnginePage* shown = page();
    if (request == nullptr || shown == nullptr)
        return;
    auto* menu = new QMenu(this);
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
