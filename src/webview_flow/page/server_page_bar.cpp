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
    button->updateGeometry();
}

} // namespace

ServerPageBar::ServerPageBar(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette panel = palette();
    panel.setColor(QPalette::Window, pym_ui::palette::kPinPanel);
    setPalette(panel);

    m_message = new pym_ui::PymPrimaryText(
        QString(), pym_ui::TextStyle{pym_ui::palette::kFieldText, 14, 400, Qt::AlignLeft | Qt::AlignVCenter, true}, this);
    m_retry = new pym_ui::PymPrimaryButton(QString(), pym_ui::PrimaryButtonOptions{}, this);
    pym_ui::PrimaryButtonOptions secondary;
    secondary.activeButtonColor = pym_ui::palette::kWhite;
    secondary.activeButtonTextColor = pym_ui::palette::kPrimary;
    secondary.borderColor = pym_ui::palette::kPrimary;
    secondary.borderWidth = 1.5;
    m_logout = new pym_ui::PymPrimaryButton(QString(), secondary, this);
    connect(m_retry, &pym_ui::PymPrimaryButton::tapped, this, &ServerPageBar::retryTapped);
    connect(m_logout, &pym_ui::PymPrimaryButton::tapped, this, &ServerPageBar::logoutTapped);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(m_message, 1);
    row->addWidget(m_retry);
    row->addWidget(m_logout);
}

void ServerPageBar::setTexts(const LoadFailureTexts& texts, bool withLogout)
{
    setAccessibleName(texts.message);
    m_message->setText(texts.message);
    setLabel(m_retry, texts.retry);
    setLabel(m_logout, texts.logout);
    m_logout->setVisible(withLogout);
}

} // namespace webview_flow
