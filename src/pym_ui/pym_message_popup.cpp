#include "pym_ui/pym_message_popup.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace pym_ui {

namespace {

bool closes(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Escape || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

PymMessagePopup::PymMessagePopup(const QString& title, QWidget& parent) : QDialog(&parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // the press beside it that closes it goes no further: it would press what lies below
    setAttribute(Qt::WA_NoMouseReplay);
    setAccessibleName(title);
    setStyleSheet(QStringLiteral("QDialog { background: white; border: 1px solid #ADB7CA; }"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; padding: 24px;"));
    layout->addWidget(label);
}

void PymMessagePopup::showCentred()
{
    adjustSize();
    const QWidget* over = parentWidget();
    move(over->mapToGlobal(over->rect().center()) - QPoint(width() / 2, height() / 2));
    show();
}

void PymMessagePopup::keyPressEvent(QKeyEvent* event)
{
    if (!closes(*event)) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Escape too waits for its release: the dialog's own rule would close on the press
    if (!event->isAutoRepeat())
        m_pressedKey = event->key();
    event->accept();
}

void PymMessagePopup::keyReleaseEvent(QKeyEvent* event)
{
    if (!closes(*event)) {
        QDialog::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || event->key() != m_pressedKey)
        return; // a repeat, or a key pressed before the message came
    m_pressedKey = 0;
    close();
}

void PymMessagePopup::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint())) {
        QDialog::mousePressEvent(event); // beside it: a popup closes
        return;
    }
    m_pressedOn = true;
    event->accept();
}

void PymMessagePopup::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_pressedOn || event->buttons() != Qt::NoButton)
        return;
    m_pressedOn = false;
    // a press taken off it before its release is no click
    if (rect().contains(event->position().toPoint()))
        close();
}

} // namespace pym_ui
