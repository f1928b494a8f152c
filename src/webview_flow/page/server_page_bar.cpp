/*
 * Builds a strip with a message above two buttons and passes their taps on as signals, deciding
 * nothing itself. The constructor leaves the texts empty, so setTexts must run before the strip is
 * shown, as WebviewFlowPage::updateServerBar does.
 */
#include "webview_flow/page/server_page_bar.h"

#include <QHBoxLayout>

#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_text.h"
#include "webview_flow/page/webview_flow_page.h"

namespace webview_flow {

namespace {

void setLabel(pym_ui::PymPrimaryButton* button, const QString& label)
{
    button->setText(label);
    button->setAccessibleName(label);
    // A new label may change the size hint, so the layout is told to measure again.
    button->updateGeometry();
}

} // namespace

ServerPageBar::ServerPageBar(QWidget* parent)
    : QWidget(parent)
{
    // Without this a plain child widget would not paint the Window colour set below.
    setAutoFillBackground(true);
    QPalette panel = palette();
    panel.setColor(QPalette::Window, pym_ui::palette::kPinPanel);
    setPalette(panel);

    m_message = new pym_ui::PymPrimaryText(
        QString(), pym_ui::TextStyle{pym_ui::palette::kFieldText, 14, 400, Qt::AlignLeft | Qt::AlignVCenter, true}, this);
    // each button as wide as half the row, whatever the length of its label in the language
    pym_ui::PrimaryButtonOptions primary;
    primary.buttonWidth = pym_ui::kFill;
    m_retry = new pym_ui::PymPrimaryButton(QString(), primary, this);
    // Copied after the width is set, so both buttons share it.
    pym_ui::PrimaryButtonOptions secondary = primary;
    secondary.activeButtonColor = pym_ui::palette::kWhite;
    secondary.activeButtonTextColor = pym_ui::palette::kPrimary;
    secondary.borderColor = pym_ui::palette::kPrimary;
    secondary.borderWidth = 1.5;
    m_logout = new pym_ui::PymPrimaryButton(QString(), secondary, this);
    connect(m_retry, &pym_ui::PymPrimaryButton::tapped, this, &ServerPageBar::retryTapped);
    connect(m_logout, &pym_ui::PymPrimaryButton::tapped, this, &ServerPageBar::logoutTapped);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_retry, 1);
    // Equal stretch splits the row; a hidden button takes no room, leaving it to the other.
    buttons->addWidget(m_logout, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(8);
    column->addWidget(m_message);
    column->addLayout(buttons);
}

// Each call replaces the whole state. For a dashboard that landed elsewhere the page passes
// withLogout true and withRetry false, so Log out stands alone.
void ServerPageBar::setTexts(const LoadFailureTexts& texts, bool withLogout, bool withRetry)
{
    m_retry->setVisible(withRetry);
    setAccessibleName(texts.message);
    m_message->setText(texts.message);
    setLabel(m_retry, texts.retry);
    setLabel(m_logout, texts.logout);
    m_logout->setVisible(withLogout);
}

} // namespace webview_flow
