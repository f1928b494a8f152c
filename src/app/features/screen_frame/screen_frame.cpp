/*
 * Builds the common page skeleton: header, body column and footer bar stacked without gaps, with
 * ScreenLook turning colours and pictures into options for the kit's widgets. Body items keep the
 * order of the calls, so a page adds its labels and inputs from top to bottom and asks for the
 * footer button last, because that call decides whether a stretch is still needed. Two focus
 * requests work side by side: one is served whenever the page is shown, the other is used up by
 * the next focus that enters from outside.
 */
#include "app/features/screen_frame/screen_frame.h"

#include "pym_ui/pym_text.h"
#include "pym_ui/scale.h"
#include "size_scale/size_scale_service.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace screen_frame {

pym_ui::PrimaryButtonOptions ScreenLook::wideButton() const
{
    pym_ui::PrimaryButtonOptions options;
    options.activeButtonColor = activeButton;
    options.activeButtonTextColor = activeButtonText;
    options.buttonWidth = pym_ui::kFill;
    return options;
}

pym_ui::HeaderOptions ScreenLook::backCloseHeader(const QString& title, bool withBack) const
{
    pym_ui::HeaderOptions header;
    header.leftShown = withBack;
    header.leftPicture = image("assets/commons/back_button.svg");
    header.leftHeight = 24;
    header.leftWidth = 24;
    header.leftAccessibleName = QStringLiteral("back");
    header.title = title;
    header.rightPicture = image("assets/commons/close_square.svg");
    header.rightAccessibleName = QStringLiteral("close");
    header.background = primaryLight;
    return header;
}

ScreenFrame::ScreenFrame(const ScreenLook& look, const pym_ui::HeaderOptions& header, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
    , m_header(new pym_ui::PymHeader(header, this))
    , m_body(new QVBoxLayout)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_header);
    m_body->setContentsMargins(20, 20, 20, 20);
    m_body->setSpacing(8);
    page->addLayout(m_body, 1);
    // When a popup closes, old is null or lies outside the page and now lies inside, so the
    // request is served. A move between two fields of the page has old inside and is ignored.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!m_focusOnReturn || !now || !isAncestorOf(now) || (old && isAncestorOf(old)))
            return; // only a focus that comes back from outside the page
        QWidget* target = m_focusOnReturn;
        // Taken out before setFocus, which emits focusChanged again from within this call; the
        // request is already spent by then.
        m_focusOnReturn = nullptr;
        if (now != target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

ScreenFrame::~ScreenFrame()
{
    disconnect(m_focusWatch);
}

void ScreenFrame::focusNowAndOnReturn(QWidget* target)
{
    // The focus moves before the target is stored. If it comes from outside the page, the watch
    // runs during setFocus and would otherwise use up the request at once.
    target->setFocus(Qt::OtherFocusReason);
    m_focusOnReturn = target;
}

void ScreenFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focusOnShow)
        return;
    // after the navigator has handed out the focus for the new top page; a text field of
    // this page that has it by then (asked for by the page itself) keeps it
    QTimer::singleShot(0, this, [this, target = m_focusOnShow] {
        // target is a copied QPointer, so a control deleted between the show and this turn reads
        // as null.
        QWidget* focused = QApplication::focusWidget();
        if (!target || !target->isVisible() || (qobject_cast<QLineEdit*>(focused) && isAncestorOf(focused)))
            return;
        target->setFocus(Qt::OtherFocusReason);
    });
}

void ScreenFrame::addFill(QWidget* widget)
{
    m_body->addWidget(widget, 1);
    m_filled = true;
}

pym_ui::PymPrimaryButton* ScreenFrame::addFooterButton(const QString& label, bool disabled)
{
    // A fill widget already takes the spare height. A stretch beside it, also with factor 1, would
    // take half of it.
    if (!m_filled)
        m_body->addStretch(1);
    auto* bar = new FooterBar(m_look, this);
    pym_ui::PrimaryButtonOptions options = m_look.wideButton();
    options.isDisabled = disabled;
    auto* button = new pym_ui::PymPrimaryButton(label, options, bar);
    bar->layout()->addWidget(button);
    // The cast holds because the constructor installs a QVBoxLayout. The bar goes below the body,
    // outside its margins of 20, and so spans the full page width.
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
    return button;
}

FooterBar::FooterBar(const ScreenLook& look, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("screenFooter"));
    setStyleSheet(QStringLiteral("#screenFooter { background: %1; border-top: 1px solid %2; }")
                      .arg(look.primaryLight.name(), look.pinBorder.name()));
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setAlignment(Qt::AlignVCenter);
    // Gives the bar a height before it is shown; showEvent replaces it with the one for the real
    // scale.
    applyScale(1.0);
}

void FooterBar::applyScale(double s)
{
    // Rounded, not cut: 74 x 1.25 = 92.5 becomes 93, where a bare cast would give 92.
    setFixedHeight(static_cast<int>(std::lround(
        size_scale::SizeScaleService::footerScaleFactor(s, size_scale::SizeScaleService::getTextScaleFactor()))));
}

void FooterBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    applyScale(pym_ui::scaleOf(this));
}

QWidget* ScreenFrame::addLabel(const QString& text)
{
    auto* label = new pym_ui::PymPrimaryText(
        text, pym_ui::TextStyle{QColor(0x34, 0x38, 0x40), 13, 500, Qt::AlignLeft | Qt::AlignVCenter, true}, this);
    m_body->addWidget(label);
    return label;
}

void ScreenFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

} // namespace screen_frame
