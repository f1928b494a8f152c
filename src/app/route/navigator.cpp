#include "app/route/navigator.h"

#include "app/route/modal_barrier.h"
#include "pym_ui/popup_list.h"
#include "pym_ui/press_guard.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>

namespace app {

namespace {

constexpr int kSlideMs = 200;
constexpr int kFadeMs = 150;

bool isModalKind(EntryKind kind)
{
    return kind != EntryKind::page;
}

// The link of a text that Tab had chosen: the text loses the choice with the keyboard.
Navigator::FocusedLink focusedLinkOf(QWidget& widget)
{
    const auto* label = qobject_cast<QLabel*>(&widget);
    if (!label || !label->hasSelectedText() || !(label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
        return {};
    return {label->selectionStart(), static_cast<int>(label->selectedText().size())};
}

void restoreFocus(QWidget& widget, const Navigator::FocusedLink& link)
{
    widget.setFocus(Qt::OtherFocusReason);
    if (auto* label = qobject_cast<QLabel*>(&widget); label && link.start >= 0)
        label->setSelection(link.start, link.length);
}

} // namespace

Navigator::Navigator(QWidget* parent)
    : QWidget(parent)
    , m_pages(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    escape->setAutoRepeat(false); // a held key acts once
    connect(escape, &QShortcut::activated, this, &Navigator::handleEscape);

    // An entry that opens shows its own controls; one that closes uncovers the entries below,
    // which are as new to the user: none takes a press meant for what lay there a moment ago.
    connect(this, &Navigator::changed, this, [this] { pym_ui::PressGuard::noteTurned(*this); });
}

Navigator::~Navigator() = default;

void Navigator::push(Route route)
{
    open(std::move(route));
    showTop(true);
    emit changed();
}

void Navigator::replace(Route route)
{
    if (!m_entries.empty()) {
        close(m_entries.back(), false);
        m_entries.pop_back();
    }
    open(std::move(route));
    showTop(true);
    emit changed();
}

void Navigator::replaceAll(QList<Route> routes)
{
    while (!m_entries.empty()) {
        close(m_entries.back(), false);
        m_entries.pop_back();
    }
    for (Route& route : routes)
        open(std::move(route));
    showTop(false);
    emit changed();
}

void Navigator::pushAndRemoveAll(Route route)
{
    QList<Route> routes;
    routes.append(std::move(route));
    replaceAll(std::move(routes));
}

bool Navigator::pop()
{
    if (!canPop())
        return false;
    close(m_entries.back(), true);
    m_entries.pop_back();
    showTop(false);
    emit changed();
    return true;
}

void Navigator::popUntil(const std::function<bool(const QString& name)>& test)
{
    bool popped = false;
    while (canPop() && !test(m_entries.back().route.name)) {
        close(m_entries.back(), false);
        m_entries.pop_back();
        popped = true;
    }
    if (popped) {
        showTop(false);
        emit changed();
    }
}

void Navigator::popUntilNamed(const QStringList& names)
{
    popUntil([&names](const QString& name) { return names.contains(name); });
}

bool Navigator::remove(const QWidget* widget)
{
    if (!widget || m_entries.size() < 2)
        return false;
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [widget](const Entry& e) { return e.widget == widget; });
    if (it == m_entries.end() || it == m_entries.begin())
        return false; // the first entry is changed only by replacing the stack
    const bool wasTop = it == m_entries.end() - 1;
    close(*it, wasTop);
    m_entries.erase(it);
    showTop(false);
    emit changed();
    return true;
}

bool Navigator::removeTopmost(EntryKind kind)
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->route.kind == kind)
            return remove(it->widget);
    return false;
}

QString Navigator::currentRouteName() const
{
    return m_entries.empty() ? QString() : m_entries.back().route.name;
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Entry& entry : m_entries)
        names.append(entry.route.name);
    return names;
}

bool Navigator::contains(const QString& name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.route.name == name; });
}

EntryKind Navigator::topKind() const
{
    return m_entries.empty() ? EntryKind::page : m_entries.back().route.kind;
}

QWidget* Navigator::topWidget() const
{
    return m_entries.empty() ? nullptr : m_entries.back().widget.data();
}

QWidget* Navigator::currentPage() const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->route.kind == EntryKind::page)
            return it->widget;
    return nullptr;
}

bool Navigator::hasOverlay() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& e) { return e.route.kind == EntryKind::overlay; });
}

void Navigator::handleEscape()
{
    // Escape pressed twice in a row: the second press is the rest of the first, and reaches no
    // entry that the first one closed or turned (two pages closed, or a flow left altogether
    // where its page went one step back), nor this stack when the first closed a window over
    // it. The guard judges every Escape by one rule; a key press it saw on its way here was
    // judged already.
    if (pym_ui::PressGuard::isRepeatedEscape())
        return;
    if (m_entries.empty() || hasOverlay())
        return; // a running operation is not cancelled from the keyboard
    Entry& top = m_entries.back();
    if (auto* handler = dynamic_cast<pym_ui::EscapeHandler*>(top.widget.data())) {
        handler->handleEscape();
        return;
    }
    if (isModalKind(top.route.kind))
        return; // sheets and dialogs without a rule of their own close through their buttons
    if (top.route.closesOnEscape)
        pop();
}

void Navigator::open(Route route)
{
    assert(route.build);
    // a list or menu left open over the entries below would lie above the new one and take
    // its clicks and keys; closed first, it hands the keyboard back to its field, which is
    // remembered below as where the keyboard goes back to
    if (!m_entries.empty())
        pym_ui::closePopupLists(*this);
    QWidget* widget = route.build();
    assert(widget);
    // the keyboard goes back to where it was when this entry closes again
    if (!m_entries.empty()) {
        Entry& below = m_entries.back();
        QWidget* focus = window()->focusWidget();
        below.focusBelow = (focus && below.widget && below.widget->isAncestorOf(focus)) ? focus : nullptr;
        below.focusedLink = below.focusBelow ? focusedLinkOf(*below.focusBelow) : FocusedLink{};
    }
    Entry entry{std::move(route), widget, widget, nullptr};
    if (isModalKind(entry.route.kind)) {
        const auto placement = entry.route.kind == EntryKind::bottomSheet ? internal::ModalBarrier::Placement::bottom
                                                                          : internal::ModalBarrier::Placement::centred;
        QColor colour(Qt::black);
        colour.setAlphaF(static_cast<float>(entry.route.barrierOpacity));
        auto* barrier = new internal::ModalBarrier(widget, placement, colour, this);
        barrier->setGeometry(rect());
        barrier->show();
        barrier->raise();
        entry.holder = barrier;
    } else {
        m_pages->addWidget(widget);
    }
    m_entries.push_back(std::move(entry));
}

void Navigator::close(Entry& entry, bool animate)
{
    if (!entry.holder)
        return; // deleted from outside; nothing left to close
    QWidget* holder = entry.holder;
    // Qt would hand the keyboard of a hidden widget to the next control in the chain (on a
    // signed-in page below, its logout icon); focusTop decides where it goes instead
    if (QWidget* focus = window()->focusWidget(); focus && holder->isAncestorOf(focus))
        focus->clearFocus();
    if (!isModalKind(entry.route.kind)) {
        if (animate && m_pages->currentWidget() == holder)
            animateOut(holder, entry.route.transition);
        m_pages->removeWidget(holder);
    }
    holder->hide();
    holder->deleteLater();
}

void Navigator::showTop(bool animate)
{
    QWidget* previous = m_pages->currentWidget();
    // the top page is the page nearest the top; modal entries lie over it in stack order
    const Entry* topPage = nullptr;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->route.kind == EntryKind::page) {
            topPage = &*it;
            break;
        }
    if (topPage && topPage->holder) {
        // the stack would hand the keyboard of the page it hides to the first control of the
        // page it shows; focusTop decides where it goes instead (remembered in open)
        if (QWidget* focus = window()->focusWidget();
            focus && previous && previous != topPage->holder && previous->isAncestorOf(focus))
            focus->clearFocus();
        m_pages->setCurrentWidget(topPage->holder);
        if (animate && topPage->holder != previous)
            animateIn(topPage->holder, topPage->route.transition);
    }
    for (const Entry& entry : m_entries)
        if (isModalKind(entry.route.kind) && entry.holder)
            entry.holder->raise();
    focusTop();
}

void Navigator::focusTop()
{
    if (m_entries.empty() || !m_entries.back().widget)
        return;
    const Entry& entry = m_entries.back();
    QWidget* top = entry.widget;
    // a control of the new top entry that asked for the keyboard itself (autofocus) keeps it
    if (QWidget* focus = window()->focusWidget(); focus && top->isAncestorOf(focus))
        return;
    // back on an entry after the one above it closed: where the keyboard was
    if (QWidget* before = entry.focusBelow; before && before->isVisibleTo(top) && before->isEnabled()) {
        restoreFocus(*before, entry.focusedLink);
        return;
    }
    // A dialog or sheet is what the user answers now: its first control. A page gets the
    // keyboard itself, so that Enter reaches none of its controls by chance (the first one
    // of a signed-in page logs out) and Tab starts at its first control.
    if (isModalKind(entry.route.kind) && top->focusPolicy() == Qt::NoFocus) {
        for (QWidget* child : top->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus && child->isEnabled() && child->isVisibleTo(top)) {
                child->setFocus(Qt::OtherFocusReason);
                return;
            }
    }
    top->setFocus(Qt::OtherFocusReason);
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Entry& entry : m_entries)
        if (isModalKind(entry.route.kind) && entry.holder)
            entry.holder->setGeometry(rect());
}

bool Navigator::focusNextPrevChild(bool next)
{
    // Tab stays inside a modal entry: the pages below it are out of reach
    if (m_entries.empty() || !isModalKind(m_entries.back().route.kind) || !m_entries.back().widget)
        return QWidget::focusNextPrevChild(next);
    QWidget* top = m_entries.back().widget;
    QList<QWidget*> chain;
    for (QWidget* child : top->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(top))
            chain.append(child);
    if (chain.isEmpty())
        return true;
    const int at = chain.indexOf(window()->focusWidget());
    const int count = static_cast<int>(chain.size());
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QLabel* Navigator::snapshot(QWidget* page)
{
    // a picture of the page moves or fades over the stack, and is deleted when done
    auto* shot = new QLabel(this);
    shot->setPixmap(page->grab());
    shot->setGeometry(m_pages->geometry());
    shot->show();
    shot->raise();
    return shot;
}

void Navigator::animateIn(QWidget* page, Transition transition)
{
    if (!m_animations || transition == Transition::none || !isVisible())
        return;
    QLabel* shot = snapshot(page);
    for (const Entry& entry : m_entries)
        if (isModalKind(entry.route.kind) && entry.holder)
            entry.holder->raise();
    QPropertyAnimation* animation = nullptr;
    if (transition == Transition::platform) {
        auto* effect = new QGraphicsOpacityEffect(shot);
        shot->setGraphicsEffect(effect);
        animation = new QPropertyAnimation(effect, "opacity", shot);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(kFadeMs);
    } else {
        animation = new QPropertyAnimation(shot, "pos", shot);
        const QPoint end = m_pages->pos();
        const QPoint start = transition == Transition::slideLeft ? end + QPoint(width(), 0) : end + QPoint(0, height());
        animation->setStartValue(start);
        animation->setEndValue(end);
        animation->setDuration(kSlideMs);
    }
    connect(animation, &QPropertyAnimation::finished, shot, &QObject::deleteLater);
    animation->start();
}

void Navigator::animateOut(QWidget* page, Transition transition)
{
    if (!m_animations || !isVisible() || (transition != Transition::slideLeft && transition != Transition::slideUp))
        return;
    QLabel* shot = snapshot(page);
    auto* animation = new QPropertyAnimation(shot, "pos", shot);
    const QPoint start = m_pages->pos();
    animation->setStartValue(start);
    animation->setEndValue(transition == Transition::slideLeft ? start + QPoint(width(), 0) : start + QPoint(0, height()));
    animation->setDuration(kSlideMs);
    connect(animation, &QPropertyAnimation::finished, shot, &QObject::deleteLater);
    animation->start();
}

} // namespace app
