/*
 * Builds a white panel of title, reason and four buttons once, then refits it to each failure
 * through setTexts(). The buttons start without labels, so setTexts() must run before the view is
 * shown. Presses are only passed on as signals; the view itself loads and hides nothing.
 */
#include "webview_flow/page/load_failure_view.h"

#include <QVBoxLayout>

#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_text.h"
#include "webview_flow/page/webview_flow_page.h"

namespace webview_flow {

namespace {

// Keeps the accessible name equal to the text, and has the layout ask for the button's size again,
// since labels differ in length.
void setLabel(pym_ui::PymPrimaryButton* button, const QString& label)
{
    button->setText(label);
    button->setAccessibleName(label);
    button->updateGeometry();
}

} // namespace

LoadFailureView::LoadFailureView(QWidget* parent)
    : QWidget(parent)
{
    // A child widget fills no background by default; without this, what lies beneath would show
    // through.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_title = new pym_ui::PymPrimaryText(QString(), pym_ui::TextStyle{Qt::black, 18, 600, Qt::AlignCenter, true}, this);
    m_message = new pym_ui::PymPrimaryText(
        QString(), pym_ui::TextStyle{pym_ui::palette::kFieldText, 14, 400, Qt::AlignCenter, true}, this);
    pym_ui::PrimaryButtonOptions primary;
    primary.buttonWidth = pym_ui::kFill;
    m_wait = new pym_ui::PymPrimaryButton(QString(), primary, this);
    m_wait->hide();
    m_retry = new pym_ui::PymPrimaryButton(QString(), primary, this);
    pym_ui::PrimaryButtonOptions secondary = primary;
    secondary.activeButtonColor = pym_ui::palette::kWhite;
    secondary.activeButtonTextColor = pym_ui::palette::kPrimary;
    secondary.borderColor = pym_ui::palette::kPrimary;
    secondary.borderWidth = 1.5;
    m_back = new pym_ui::PymPrimaryButton(QString(), secondary, this);
    m_logout = new pym_ui::PymPrimaryButton(QString(), secondary, this);
    connect(m_wait, &pym_ui::PymPrimaryButton::tapped, this, &LoadFailureView::waitTapped);
    connect(m_retry, &pym_ui::PymPrimaryButton::tapped, this, &LoadFailureView::retryTapped);
    connect(m_back, &pym_ui::PymPrimaryButton::tapped, this, &LoadFailureView::backTapped);
    connect(m_logout, &pym_ui::PymPrimaryButton::tapped, this, &LoadFailureView::logoutTapped);
    setFocusProxy(m_retry);

    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addSpacing(8);
    column->addWidget(m_wait);
    column->addWidget(m_retry);
    column->addWidget(m_back);
    column->addWidget(m_logout);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // Stretches of 1:4:1 give the column about two thirds of the width, some 600 of 900 pixels.
    centred->addLayout(column, 4);
    centred->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    // One part of the spare height goes above and two below, so the column sits above the middle.
    layout->addStretch(1);
    layout->addLayout(centred);
    layout->addStretch(2);
}

void LoadFailureView::setTexts(const LoadFailureTexts& texts, bool back, bool logout, bool retry, bool wait)
{
    setLabel(m_wait, texts.wait);
    m_wait->setVisible(wait);
    setAccessibleName(texts.title);
    m_title->setText(texts.title);
    m_message->setText(texts.message);
    setLabel(m_retry, texts.retry);
    setLabel(m_back, texts.back);
    setLabel(m_logout, texts.logout);
    m_back->setVisible(back);
    m_logout->setVisible(logout);
    m_retry->setVisible(retry);
    // Chosen from the flags, not from isVisible(), which is false for every button while the view
    // itself is hidden. With wait and retry false and back true, m_back gets the keyboard.
    setFocusProxy(wait ? m_wait : retry ? m_retry : back ? m_back : m_logout);
}

} // namespace webview_flow
