#pragma once

#include <QWidget>

namespace pym_ui {
class PymPrimaryButton;
class PymText;
} // namespace pym_ui

namespace webview_flow {

struct LoadFailureTexts;

// The strip below a server's own error page (a refusal, a proxy's or a maintenance page),
// which the page shows as the server sent it: what happened in our words, Retry, and Log out
// once signed in, so that such a page is never shown without a way on.
class ServerPageBar final : public QWidget
{
    Q_OBJECT

public:
    explicit ServerPageBar(QWidget* parent = nullptr);

    void setTexts(const LoadFailureTexts& texts, bool withLogout, bool withRetry = true);

signals:
    void retryTapped();
    void logoutTapped();

private:
    pym_ui::PymText* m_message;
    pym_ui::PymPrimaryButton* m_retry;
    pym_ui::PymPrimaryButton* m_logout;
};

} // namespace webview_flow
