#include "pym_ui/focus_ring.h"

#include "pym_ui/pym_buttons.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace pym_ui {

namespace {

// Drawn over the target only while it has the keyboard, so the rest of the time it costs the
// target's painting (a scroller's) nothing.
class FocusRing : public QWidget
{
public:
    FocusRing(QWidget* target, const QColor& colour) : QWidget(target), m_target(target), m_colour(colour)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            setGeometry(m_target->rect());
            raise(); // above a viewport and its scroll bar
            setVisible(event->type() == QEvent::FocusIn);
        } else if (watched == m_target && event->type() == QEvent::Resize) {
            setGeometry(m_target->rect());
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()), m_colour);
    }

private:
    QWidget* m_target;
    QColor m_colour;
};

} // namespace

void addFocusRing(QWidget* target, const QColor& colour)
{
    new FocusRing(target, colour);
}

void returnKeyboardOnClose(QDialog* dialog)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        QWidget* below = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        if (below && below->isVisible())
            below->activateWindow();
    });
}

} // namespace pym_ui
