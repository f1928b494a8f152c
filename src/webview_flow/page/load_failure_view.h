#pragma once

#include <QWidget>

namespace pym_ui {
class PymPrimaryButton;
class PymText;
} // namespace pym_ui

namespace webview_flow {

struct LoadFailureTexts;

// What the flow's page shows in place of a web page that could not be shown: a title, the
// reason, Retry, and the way back where there is another page to go back to, or Log out where
// the signed-in home page itself failed. The keyboard goes to Retry, so Enter tries again.
class LoadFailureView final : public QWidget
{
    Q_OBJECT

public:
    explicit LoadFailureView(QWidget* parent = nullptr);

    // The control beside Retry: none, the way back, or Log out.
    enum class Beside
    {
        nothing,
        wayBack,
        logout
    };
    // `retry`: whether Retry is offered (the keyboard then goes to the control beside it).
    void setTexts(const LoadFailureTexts& texts, Beside beside, bool retry = true);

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
