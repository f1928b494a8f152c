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
}

void FocusHandlerWrapper::keyPressEvent(QKeyEvent* event)
{
    // the keypad's Enter arrives as Key_Enter; only the main Enter key answers the dialog
    if (event->key() == Qt::Key_Return && !event->isAutoRepeat()) {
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
