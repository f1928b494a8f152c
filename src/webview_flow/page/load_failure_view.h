#pragma once

#include <QWidget>

namespace pym_ui {
class PymPrimaryButton;
class PymText;
} // namespace pym_ui

namespace webview_flow {

struct LoadFailureTexts;

// What the flow's page shows in place of a web page that could not be shown: a title, the
// reason, Retry, the way back where there is another page to go back to, and Log out once
// signed in; over a page that is not responding, Wait first. The keyboard goes to Wait, else to
// Retry, so Enter waits or tries again (else to the way back, else to Log out).
class LoadFailureView final : public QWidget
{
    Q_OBJECT

public:
    explicit LoadFailureView(QWidget* parent = nullptr);

    // Which of Retry, the way back, Log out and Wait are offered.
    void setTexts(const LoadFailureTexts& texts, bool back, bool logout, bool retry, bool wait = false);

signals:
    void retryTapped();
    void waitTapped();
    void backTapped();
    void logoutTapped();

private:
    pym_ui::PymText* m_title;
    pym_ui::PymText* m_message;
    pym_ui::PymPrimaryButton* m_wait;
    pym_ui::PymPrimaryButton* m_retry;
    pym_ui::PymPrimaryButton* m_back;
    pym_ui::PymPrimaryButton* m_logout;
};

} // namespace webview_flow
