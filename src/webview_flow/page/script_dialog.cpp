#include "webview_flow/page/script_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace webview_flow {

namespace {

// Room for the buttons and the icon beside a window's title in its frame.
constexpr int kTitleFrame = 50;

// The line that names `site` in `metrics`, at most `room` wide: the site cut at its start where
// the whole line is wider. The words around the site keep their width, whatever the language
// puts before or after it.
QString siteLine(const QString& site, const std::function<ScriptDialogTexts(const QString& site)>& texts,
                 const QFontMetrics& metrics, int room)
{
    const QString whole = texts(site).siteSays;
    if (site.isEmpty() || metrics.horizontalAdvance(whole) <= room)
        return whole;
    // a character less on each try where the line as shaped came out wider than its parts
    for (int siteRoom = room - (metrics.horizontalAdvance(whole) - metrics.horizontalAdvance(site));;
         siteRoom -= metrics.averageCharWidth()) {
        QString cut = metrics.elidedText(site, Qt::ElideLeft, qMax(siteRoom, 0));
        if (cut.isEmpty())
            cut = QStringLiteral("\u2026"); // never no site: the texts would name a page of unknown origin
        const QString line = texts(cut).siteSays;
        if (metrics.horizontalAdvance(line) <= room || siteRoom <= 0)
            return line;
    }
}

// The user's input, of which the window behind an open box takes nothing.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool isPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress
           || type == QEvent::TouchBegin || type == QEvent::TabletPress;
}

// The mouse's back or forward button, pressed or released.
bool isBackOrForwardButton(const QEvent& event)
{
    const auto type = event.type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    const auto button = static_cast<const QMouseEvent&>(event).button();
    return button == Qt::BackButton || button == Qt::ForwardButton;
}

// The widget `event` is for: `watched` itself, the widget of a shortcut, or for an event the
// window gets before any of its widgets, the widget under the pointer (the window's own widget
// for the keyboard, which the window hands to its widget with the keyboard).
QWidget* targetOf(QObject* watched, QEvent* event)
{
    if (watched->isWidgetType())
        return static_cast<QWidget*>(watched);
    if (auto* shortcut = qobject_cast<QShortcut*>(watched))
        return qobject_cast<QWidget*>(shortcut->parent());
    if (!watched->isWindowType())
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != watched)
            continue;
        if (event->isSinglePointEvent()) {
            QWidget* under = top->childAt(static_cast<QSinglePointEvent*>(event)->position().toPoint());
            if (under != nullptr)
                return under;
        }
        return top;
    }
    return nullptr;
}

} // namespace

ScriptDialog::ScriptDialog(Kind kind, const QString& site,
                           const std::function<ScriptDialogTexts(const QString& site)>& texts, const QString& message,
                           bool offerStop, QWidget* parent)
    : QDialog(parent)
{
    const ScriptDialogTexts whole = texts(site);
    setWindowTitle(kind == Kind::alert ? whole.alert : kind == Kind::confirm ? whole.confirm : whole.prompt);

    auto* layout = new QVBoxLayout(this);
    auto* siteLabel = new QLabel(this);
    siteLabel->setObjectName(QStringLiteral("site"));
    siteLabel->setTextFormat(Qt::PlainText);
    QFont bold = siteLabel->font();
    bold.setBold(true);
    siteLabel->setFont(bold);
    layout->addWidget(siteLabel);
    // the page's text as it stands: markup in it is no markup of ours, nor a link to follow
    auto* messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("message"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);
    if (kind == Kind::prompt) {
        m_field = new QLineEdit(this);
        messageLabel->setBuddy(m_field);
        layout->addWidget(m_field);
    }
    if (offerStop) {
        m_stop = new QCheckBox(whole.stopBoxes, this);
        layout->addWidget(m_stop);
    }
    auto* buttons = new QDialogButtonBox(
        kind == Kind::alert ? QDialogButtonBox::Ok : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true); // Return and Enter press it, wherever the keyboard is in the box
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // At most half the screen wide: a box as wide as the title of a long site would be, or as
    // a long message, would be no box over the page any more.
    const int widest = (parent != nullptr ? parent->screen() : QApplication::primaryScreen())->availableGeometry().width() / 2;
    setMaximumWidth(widest);
    const QMargins margins = layout->contentsMargins();
    const int room = widest - margins.left() - margins.right();
    siteLabel->setText(siteLine(site, texts, QFontMetrics(siteLabel->font()), room));
    siteLabel->setToolTip(site);
    siteLabel->setAccessibleName(whole.siteSays);
    // As wide as the title where there is room, as a message box widens itself. The message
    // wraps within the box; the minimum set here keeps a long word in it from widening the box
    // past its maximum.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
    messageLabel->setMinimumWidth(qMin(titleWidth + kTitleFrame - margins.left() - margins.right(), room));

    if (m_field != nullptr)
        m_field->setFocus();
    else
        ok->setFocus();

    auto* back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, this, &ScriptDialog::wayBackAsked);
}

int ScriptDialog::ask(const QList<QPointer<QWidget>>& passages)
{
    m_passages = passages;
    m_held = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    setResult(QDialog::Rejected);
    const QPointer<ScriptDialog> self(this);
    QEventLoop loop;
    m_loop = &loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // after the press guard and whatever else filters the application's events: this one is asked first
    qApp->installEventFilter(this);
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    if (!self)
        return QDialog::Rejected; // gone with its parent
    m_loop = nullptr;
    qApp->removeEventFilter(this);
    m_held = nullptr;
    return result();
}

void ScriptDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // answered (done() hides the box first), or hidden in code: either way the box is over
    if (!event->spontaneous() && m_loop != nullptr)
        m_loop->quit();
}

bool ScriptDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (m_held.isNull())
        return false;
    // The window behind was closed (not minimised, which hides it spontaneously): the box goes
    // with it, as Cancel.
    if (watched == m_held && event->type() == QEvent::Hide && !event->spontaneous()) {
        reject();
        return false;
    }
    if (!isInput(event->type()))
        return false;
    // The box's own: the mouse's back button over it asks for the page's way back, as Alt+Left
    // does; the window gets the press before the widget under the pointer.
    if (watched == this || watched == windowHandle()
        || (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)) {
        if (!isBackOrForwardButton(*event))
            return false;
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton)
            emit wayBackAsked();
        return true;
    }
    return holds(watched, event);
}

bool ScriptDialog::holds(QObject* watched, QEvent* event)
{
    QWidget* target = targetOf(watched, event);
    if (target == nullptr || target->window() != m_held)
        return false; // another window's: the box holds only the one it stands over
    // the page's own way back, wherever the pointer is over it
    if (isBackOrForwardButton(*event))
        return false;
    for (const QPointer<QWidget>& passage : m_passages)
        if (passage && (passage == target || passage->isAncestorOf(target)))
            return false;
    if (isPress(event->type())) {
        raise();
        activateWindow();
    }
    return true;
}

void ScriptDialog::setTextValue(const QString& text)
{
    if (m_field == nullptr)
        return;
    m_field->setText(text);
    m_field->selectAll();
}

QString ScriptDialog::textValue() const
{
    return m_field != nullptr ? m_field->text() : QString();
}

bool ScriptDialog::stopChosen() const
{
    return m_stop != nullptr && m_stop->isChecked();
}

} // namespace webview_flow
