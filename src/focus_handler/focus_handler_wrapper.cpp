#include "focus_handler/focus_handler_wrapper.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace focus_handler {

FocusHandlerWrapper::FocusHandlerWrapper(QWidget* dialog, std::function<void()> close,
                                         std::function<void()> callback, QWidget* parent)
    : QWidget(parent)
    , m_close(std::move(close))
    , m_callback(std::move(callback))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(dialog->accessibleName());
    // The keyboard given to the wrapper rests on the dialog's first control (its button); the
    // Enter keys that reach a control are the wrapper's, so that the dialog is answered once,
    // by the wrapper's rules, whichever control has the keyboard.
    bool proxied = false;
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (child->focusPolicy() == Qt::NoFocus)
            continue;
        child->installEventFilter(this);
        if (!proxied && (child->focusPolicy() & Qt::TabFocus)) {
            setFocusProxy(child);
            proxied = true;
        }
    }
}

bool FocusHandlerWrapper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusHandlerWrapper::keyPressEvent(QKeyEvent* event)
{
    // the keypad's Enter arrives as Key_Enter, the main one as Key_Return: either answers it
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        closeAndRun();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FocusHandlerWrapper::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void FocusHandlerWrapper::closeAndRun()
{
    if (m_done)
        return; // a key and the button in the same moment answer once
    m_done = true;
    const auto callback = m_callback; // closing deletes this wrapper later; keep the action
    m_close();
    if (callback)
        callback();
}

} // namespace focus_handler
