/*
 * Lays out a white panel with rounded upper corners along the bottom edge of an otherwise
 * see-through page. A stretch above the panel pushes it down, and each resize renews the limit on
 * its height. The page does nothing on a tap but run the action it was given, so leaving the page
 * is up to that action.
 */
#include "app/features/set_new_pin/activation_success_page.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace set_new_pin {

ActivationSuccessPage::ActivationSuccessPage(const screen_frame::ScreenLook& look, std::function<void()> action,
                                             QWidget* parent)
    : QWidget(parent)
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.activationSuccessView_labelSuccess());
    // Lets the page below show through the area above the panel, which nothing here paints.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto* panel = new QFrame(this);
    m_panel = panel;
    panel->setObjectName(QStringLiteral("successPanel"));
    panel->setStyleSheet(QStringLiteral("#successPanel { background: white; border-top-left-radius: 12px; "
                                        "border-top-right-radius: 12px; }"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(12);
    column->addWidget(new pym_ui::PymSvgImage(look.image("assets/commons/success_icon.svg"), std::nullopt, 70, 70, panel),
                      0, Qt::AlignHCenter);
    column->addWidget(new pym_ui::PymPrimaryText(texts.activationSuccessView_labelSuccess(),
                                                 pym_ui::TextStyle{Qt::black, 18, 600, Qt::AlignCenter, true}, panel));
    column->addWidget(new pym_ui::PymPrimaryText(texts.activationSuccessView_msgActivationSuccess(),
                                                 pym_ui::TextStyle{QColor(0x34, 0x38, 0x40), 14, 400, Qt::AlignCenter, true},
                                                 panel));
    pym_ui::PrimaryButtonOptions options = look.wideButton();
    options.autofocus = true;
    m_button = new pym_ui::PymPrimaryButton(texts.activationSuccessView_getStartedRightAway(), options, panel);
    // The action is moved into the connection and lives as long as it does. An empty one makes the
    // tap do nothing instead of throwing.
    connect(m_button, &pym_ui::PymPrimaryButton::tapped, this, [action = std::move(action)] {
        if (action)
            action();
    });
    column->addWidget(m_button);
    outer->addWidget(panel);
}

void ActivationSuccessPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Multiplied before dividing, to lose less to integer division: a height of 805 gives 7245 /
    // 10 = 724, while 805 / 10 * 9 would give 720.
    m_panel->setMaximumHeight(height() * 9 / 10);
}

} // namespace set_new_pin
