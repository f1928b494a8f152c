#pragma once

#include <QWebEngineView>

namespace webview_flow {

// The flow's web view. Its right-click menu offers what a page of ours needs: the editing of
// the field under the pointer, or the copy of a selected text. The browser's own (back,
// forward, reload, save, view source) it never offers: the flow's page has its own ways back,
// which never send a form again and never return to the sign-in once signed in (the flow's
// page takes the mouse's back and forward buttons too).
class FlowWebView final : public QWebEngineView
{
    Q_OBJECT

public:
    explicit FlowWebView(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace webview_flow
