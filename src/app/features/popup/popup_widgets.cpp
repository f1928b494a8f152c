#include "app/features/popup/popup_widgets.h"

#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

constexpr double kDialogWidth = 270; // design units, as an iOS alert
const QColor kHairline(0x3C, 0x3C, 0x43, 0x4A);

QFrame* hairline(Qt::Orientation orientation)
{
    auto* line = new QFrame;
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kHairline.name(QColor::HexArgb)));
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// Whether every label fits its share of the dialog's width, side by side. Labels and width
// grow with the same scale, so the answer holds at every scale.
bool fitSideBySide(const QList<PopupButton*>& buttons)
{
    if (buttons.size() > 2)
        return false; // three labels do not fit at this width
    const double scale = pym_ui::scaleOf(buttons.first());
    const int lines = static_cast<int>(buttons.size()) - 1; // the hairlines between them
    const int share = (pym_ui::scaled(kDialogWidth, scale) - lines) / static_cast<int>(buttons.size());
    return std::all_of(buttons.begin(), buttons.end(),
                       [share](const PopupButton* button) { return button->sizeHint().width() <= share; });
}

} // namespace

PopupButton::PopupButton(const QString& label, std::function<void()> action, std::function<void()> close,
                         const QColor& colour, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
    , m_close(std::move(close))
    , m_colour(colour)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // keep what runs: closing the popup deletes this button afterwards
        const auto action = m_action;
        if (m_close)
            m_close();
        if (action)
            action();
    });
    applyScale(pym_ui::scaleOf(this));
}

void PopupButton::applyScale(double s)
{
    m_scale = s;
    setFont(pym_ui::kitFont(font(), 15, 500, s));
    setFixedHeight(pym_ui::scaled(44, s));
}

QSize PopupButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + pym_ui::scaled(16, m_scale), pym_ui::scaled(44, m_scale)};
}

void PopupButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 20));
    painter.setPen(m_colour);
    painter.setFont(font());
    painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        pym_ui::paintFocusRing(painter, QRectF(rect()), m_colour);
    }
}

void PopupButton::keyPressEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PopupButton::showEvent(QShowEvent* event)
{
    applyScale(pym_ui::scaleOf(this));
    QAbstractButton::showEvent(event);
}

AlertDialog::AlertDialog(QWidget* title, QWidget* content, const QList<PopupButton*>& buttons, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("alertDialog"));
    setStyleSheet(QStringLiteral("QFrame#alertDialog { background: white; border-radius: 14px; }"));
    setAccessibleName(title->accessibleName());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 19, 16, 19);
    body->setSpacing(4);
    body->addWidget(title);
    if (content)
        body->addWidget(content);
    column->addLayout(body);
    if (!buttons.isEmpty() && !fitSideBySide(buttons)) {
        // one button per row, as an alert with many actions, or with a long label (a
        // language's longer words), stacks them: every label is shown whole
        for (PopupButton* button : buttons) {
            column->addWidget(hairline(Qt::Horizontal));
            column->addWidget(button);
        }
    } else if (!buttons.isEmpty()) {
        column->addWidget(hairline(Qt::Horizontal));
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            if (i > 0)
                row->addWidget(hairline(Qt::Vertical));
            row->addWidget(buttons[i], 1);
        }
        column->addLayout(row);
    }
    applyScale(pym_ui::scaleOf(this));
}

void AlertDialog::applyScale(double s)
{
    // The tree is scaled parents first, so the texts still have their old fonts here: scale
    // them now, or the height below would be the old fonts' and cut the new, larger lines.
    for (QWidget* child : findChildren<QWidget*>())
        if (auto* scalable = dynamic_cast<pym_ui::Scalable*>(child))
            scalable->applyScale(s);
    const int width = pym_ui::scaled(kDialogWidth, s);
    setFixedWidth(width);
    // wrapped texts need the height that goes with this width, not their one-line hint;
    // the layouts' cached heights are from before the new fonts
    layout()->invalidate();
    // a body without wrapped text (the loading overlay's spinner) has no height for a
    // width: its size hint is its height
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                 : layout()->totalSizeHint().height());
}

void AlertDialog::showEvent(QShowEvent* event)
{
    applyScale(pym_ui::scaleOf(this));
    QFrame::showEvent(event);
}

DoubleButtonPopup::DoubleButtonPopup(AlertDialog* dialog, PopupButton* negative, QWidget* parent)
    : QWidget(parent)
    , m_negative(negative)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    setAccessibleName(dialog->accessibleName());
}

void DoubleButtonPopup::handleEscape()
{
    m_negative->click();
}

TripleButtonPopup::TripleButtonPopup(AlertDialog* dialog, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    setAccessibleName(dialog->accessibleName());
}

QWidget* popupTitle(const QString& title)
{
    auto* text = new pym_ui::PymSecondaryText(title, Qt::black, 15, Qt::AlignCenter);
    text->setWordWrap(true);
    // Hidden when empty, and left alone otherwise: shown before it has a parent, it would be a
    // window of its own for a moment, and the application's window would lose the keyboard.
    if (title.isEmpty())
        text->hide();
    return text;
}

QWidget* popupDescription(const QString& description, int inset)
{
    auto* text = new pym_ui::PymPrimaryText(description, pym_ui::TextStyle{Qt::black, 13, 500, Qt::AlignCenter});
    text->setContentsMargins(inset, inset, inset, inset);
    return text;
}

} // namespace app
