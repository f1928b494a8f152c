/*
 * Draws a six-cell code entry over a line edit that paints nothing. The edit holds the text and
 * takes keys, pastes and focus; the widget around it paints the panel, the cells, the characters
 * and a caret from the edit's state. Both typing and setText end in onEdited, which filters the
 * text, repaints, reports the change and, at the sixth character, drops the focus for a moment.
 * Cell positions are computed afresh at each paint, from the scale and the window's width.
 */
#include "pym_ui/pym_pin_code_field.h"

#include "pym_ui/palette.h"
#include "pym_ui/pym_text.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace pym_ui {

namespace {

// The edit under the painted cells draws nothing at all: transparent text alone would
// still leave its caret, which the raster engine draws by inverting what lies under it,
// at the edit's left edge, outside every cell.
class UndrawnLineEdit final : public QLineEdit
{
protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

// The edit is created without a parent because members are initialised in their declared order,
// and m_cells does not exist yet at that point.
PymPinCodeField::PymPinCodeField(const QString& accessibleName, QWidget* below, QWidget* parent)
    : QWidget(parent)
    , m_edit(new UndrawnLineEdit)
    , m_layout(new QVBoxLayout(this))
    , m_cells(new QWidget(this))
    , m_scheduler(timerScheduler(this))
{
    // the line edit does the typing, pasting and accessibility; the cells are painted
    // in its place, and the edit itself draws nothing
    m_edit->setParent(m_cells);
    m_edit->setMaxLength(kLength);
    m_edit->setAccessibleName(accessibleName);
    m_edit->setFrame(false);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    m_layout->addWidget(m_cells);
    if (below) {
        m_layout->addSpacing(30);
        // The layout makes this widget the parent of the control below, and so its owner.
        m_layout->addWidget(below, 0, Qt::AlignHCenter);
    }
    // textEdited comes from the user's edits only, not from QLineEdit::setText. So onEdited can
    // rewrite the text without calling itself again, and setText has to call it by hand.
    connect(m_edit, &QLineEdit::textEdited, this, &PymPinCodeField::onEdited);
    // Return submits whatever is there, even fewer than six characters.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { emit submitted(text()); });
    applyScale(scaleOf(this));
}

QString PymPinCodeField::text() const
{
    return m_edit->text();
}

QString PymPinCodeField::accepted(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Explicit ASCII ranges keep out the letters and digits of other scripts: "a1-é2" gives
        // "a12".
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
            result.append(c);
        if (result.size() == kLength)
            break;
    }
    return result;
}

void PymPinCodeField::setText(const QString& text)
{
    // Filtering comes before the edit's own length limit: "12-34-56" gives "123456", where the
    // limit alone would first cut it to "12-34-".
    m_edit->setText(accepted(text));
    onEdited(m_edit->text());
}

void PymPinCodeField::onEdited(const QString& text)
{
    const QString clean = accepted(text);
    if (clean != text)
        m_edit->setText(clean);
    // The painted caret always stands after the last character, so the real one is put there too.
    m_edit->setCursorPosition(static_cast<int>(clean.size()));
    update();
    emit changed(clean);
    // Only a field that has the focus gives it up and takes it back; filling an unfocused one by
    // code does not steal the keyboard. The callback holds a QPointer because the edit may be gone
    // when it runs.
    if (clean.size() == kLength && m_edit->hasFocus()) {
        m_edit->clearFocus();
        QPointer<QLineEdit> edit = m_edit;
        m_scheduler(kRefocusDelay, [edit] {
            if (edit)
                edit->setFocus(Qt::OtherFocusReason);
        });
    }
}

int PymPinCodeField::cellMargin() const
{
    return static_cast<int>(0.03 * window()->width() * m_scale);
}

// Each step is a cell plus a margin on both sides, and the six steps are centred in m_cells. At
// scale 1 in a window 410 wide the margin is 12 (12.3 cut down) and the step 59. With m_cells 380
// wide, left is (380 - 354) / 2 + 12 = 25. The offset of m_cells is added because this widget does
// the painting.
QRect PymPinCodeField::cellRect(int index) const
{
    const int w = scaled(35, m_scale);
    const int h = scaled(50, m_scale);
    const int step = w + 2 * cellMargin();
    const int left = (m_cells->width() - step * kLength) / 2 + cellMargin();
    return {m_cells->x() + left + index * step, m_cells->y() + (m_cells->height() - h) / 2, w, h};
}

void PymPinCodeField::applyScale(double s)
{
    m_scale = s;
    m_cells->setFixedHeight(scaled(50, s) + 4);
    m_layout->setContentsMargins(scaled(10, s), scaled(16, s), scaled(10, s), scaled(16, s));
    m_edit->setFont(kitFont(font(), 16, 500, s));
    updateGeometry();
    update();
}

// m_cells has no width of its own to ask for, so the six steps and the two side margins are added
// up here.
QSize PymPinCodeField::sizeHint() const
{
    const int step = scaled(35, m_scale) + 2 * cellMargin();
    return {step * kLength + scaled(20, m_scale), QWidget::sizeHint().height()};
}

void PymPinCodeField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::kPinPanel);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);

    const QString value = text();
    // With three characters the current cell is index 3, the next empty one. With six it stays at
    // 5, the last cell, which is full and so gets no caret.
    const int current = std::min(static_cast<int>(value.size()), kLength - 1);
    const bool focused = m_edit->hasFocus();
    painter.setFont(kitFont(font(), 16, 500, m_scale));
    for (int i = 0; i < kLength; ++i) {
        const QRectF cell = cellRect(i);
        painter.setBrush(Qt::white);
        painter.setPen(QPen(focused && i == current ? palette::kPrimary : palette::kDisabledButton, 1));
        // Half a pixel inwards, so that the border of width 1 falls on whole pixels.
        painter.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (i < value.size()) {
            painter.setPen(Qt::black);
            painter.drawText(cell, Qt::AlignCenter, value.mid(i, 1));
        } else if (focused && i == current) {
            const double h = 30 * m_scale;
            painter.fillRect(QRectF(cell.center().x() - 0.75, cell.center().y() - h / 2, 1.5, h), Qt::black);
        }
    }
}

void PymPinCodeField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The edit is in no layout, so it is fitted over the cells by hand; a click on a cell then
    // lands in it.
    m_edit->setGeometry(m_cells->rect());
}

void PymPinCodeField::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QWidget::showEvent(event);
    m_edit->setGeometry(m_cells->rect());
    if (!m_focusedOnce) {
        m_focusedOnce = true; // the field takes the focus when it is first shown
        m_edit->setFocus(Qt::OtherFocusReason);
    }
}

bool PymPinCodeField::eventFilter(QObject* watched, QEvent* event)
{
    // The border and caret painted here depend on the edit's focus, whose change does not repaint
    // this widget by itself.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace pym_ui
