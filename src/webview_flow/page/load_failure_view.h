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
// signed in. The keyboard goes to Retry, so Enter tries again (else to the way back, else to
// Log out).
class LoadFailureView final : public QWidget
{
    Q_OBJECT

public:
    explicit LoadFailureView(QWidget* parent = nullptr);

    // Which of Retry, the way back and Log out are offered.
    void setTexts(const LoadFailureTexts& texts, bool back, bool logout, bool retry);

signals:
    void retryTapped();
    void backTapped();
    void logoutTapped();

private:
    pym_ui::PymText* m_title;
    pym_ui::PymText* m_message;
    pym_ui::PymPrimaryButton* m_retry;
    pym_ui::PymPrimaryButton* m_back;
    pym_ui::PymPrimaryButton* m_logout;
};

} // namespace webview_flow
