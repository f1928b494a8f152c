#pragma once

#include <QWidget>

namespace pym_ui {
class PymPrimaryButton;
class PymText;
} // namespace pym_ui

namespace webview_flow {

struct LoadFailureTexts;

// What the flow's page shows in place of a web page that could not be shown: a title, the
// reason, Retry, and the way back where there is another page to go back to. The keyboard
// goes to Retry, so Enter tries again.
class LoadFailureView final : public QWidget
{
    Q_OBJECT

public:
    explicit LoadFailureView(QWidget* parent = nullptr);

    void setTexts(const LoadFailureTexts& texts, bool wayBackShown);

signals:
    void retryTapped();
    void backTapped();

private:
    pym_ui::PymText* m_title;
    pym_ui::PymText* m_message;
    pym_ui::PymPrimaryButton* m_retry;
    pym_ui::PymPrimaryButton* m_back;
};

} // namespace webview_flow
