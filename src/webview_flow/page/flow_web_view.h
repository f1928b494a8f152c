#pragma once

#include <QWebEngineView>

namespace webview_flow {

// The flow's web view. Its right-click menu offers what a page of ours needs: the editing of
// the field under the pointer, or the copy of a selected text. The browser's own (back,
// forward, reload, save, view source) it never offers: the flow's page has its own ways back,
// which never send a form again and never return to the sign-in once signed in. For the same
// reason the mouse's back button asks the page's way back (backAsked) instead of the engine's
// walk through its history, and the forward button does nothing.
class FlowWebView final : public QWebEngineView
{
    Q_OBJECT

public:
    explicit FlowWebView(QWidget* parent = nullptr);

signals:
    void backAsked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace webview_flow
