#pragma once

#include "pym_ui/escape_handler.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QStackedWidget;

namespace app {

// What an entry of the route stack is. Pages fill the navigator; dialogs, bottom sheets
// and the loading overlay lie over the pages below them behind a dark barrier.
enum class EntryKind { page, dialog, bottomSheet, overlay };

// How a page comes in and goes out.
enum class Transition {
    platform,  // a short fade
    none,      // shown at once, both ways
    slideLeft, // in from the right, 200 ms in and out
    slideUp,   // in from the bottom, 200 ms in and out
};

// One entry, described before it is opened. `build` makes its widget when the entry is
// opened; the navigator owns the widget from then on and deletes it when the entry closes.
struct Route
{
    QString name;
    QString path; // pages of the route table only
    EntryKind kind = EntryKind::page;
    Transition transition = Transition::platform;
    std::function<QWidget*()> build;
    bool closesOnEscape = true; // pages only: whether Escape closes the page when it is on top
    double barrierOpacity = 0.24; // modal entries: the black layer over the entries below
};

// The application's one route stack: pages, dialogs, bottom sheets and the loading
// overlay are entries of it, so it is the one place that knows what is on screen. The
// first entry is never closed by pop or popUntil; replaceAll and pushAndRemoveAll are
// the ways to change it.
class Navigator : public QWidget
{
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    void push(Route route);
    // Replaces the top entry by `route` (pushes when the stack is empty).
    void replace(Route route);
    // Replaces every entry by `routes`, the last on top.
    void replaceAll(QList<Route> routes);
    // Pushes `route` and closes every other entry.
    void pushAndRemoveAll(Route route);
    // Closes the top entry unless it is the only one; true when it closed one.
    bool pop();
    // Closes entries from the top until the top entry's name satisfies `test`. Without a
    // match it stops at the first entry: the stack is never emptied.
    void popUntil(const std::function<bool(const QString& name)>& test);
    void popUntilNamed(const QStringList& names);
    // Closes the one entry whose widget is `widget`, wherever it lies in the stack, and
    // nothing else; false when no entry has it or it is the only entry. A popup closes
    // itself this way, so a page or dialog that opened above it in the meantime stays.
    bool remove(const QWidget* widget);
    // Closes the topmost entry of `kind` (the loading overlay), leaving the entries above
    // and below it; false when there is none.
    bool removeTopmost(EntryKind kind);

    [[nodiscard]] bool canPop() const { return m_entries.size() > 1; }
    [[nodiscard]] int depth() const { return static_cast<int>(m_entries.size()); }
    // The top entry's name ("" when empty), and every name from the bottom up.
    [[nodiscard]] QString currentRouteName() const;
    [[nodiscard]] QStringList routeNames() const;
    [[nodiscard]] bool contains(const QString& name) const;
    [[nodiscard]] EntryKind topKind() const;
    // The top entry's own widget (a dialog's content, not its barrier), and the top page.
    [[nodiscard]] QWidget* topWidget() const;
    [[nodiscard]] QWidget* currentPage() const;
    [[nodiscard]] bool hasOverlay() const;

    // Escape, decided in this one place: nothing while a loading overlay is open; an
    // entry that is a pym_ui::EscapeHandler decides itself; any other dialog or sheet stays;
    // a page closes when it allows it and is not the first entry.
    void handleEscape();

    void setAnimationsEnabled(bool enabled) { m_animations = enabled; }

    // The link of a text that had the keyboard (its start in the text, and its length).
    struct FocusedLink
    {
        int start = -1;
        int length = 0;
    };

signals:
    // After every change of the stack.
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Entry
    {
        Route route;
        QPointer<QWidget> widget;  // what the route built
        QPointer<QWidget> holder;  // the barrier around a modal entry; the page itself otherwise
        QPointer<QWidget> focusBelow; // its control with the keyboard when an entry was opened above it
        FocusedLink focusedLink;      // and, when that control is a text, its link that Tab had chosen
    };

    void open(Route route);
    void close(Entry& entry, bool animate);
    void showTop(bool animate);
    QLabel* snapshot(QWidget* page);
    void animateIn(QWidget* page, Transition transition);
    void animateOut(QWidget* page, Transition transition);
    void focusTop();

    QStackedWidget* m_pages;
    std::vector<Entry> m_entries;
    bool m_animations = true;
};

} // namespace app
