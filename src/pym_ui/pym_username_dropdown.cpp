/*
 * Shows the chosen user in a field and, on a click or key, opens a list of users followed by two
 * actions. toggle() goes through setOpen(), which builds a new list for each opening and discards
 * it on closing. The list is a child of the window rather than of the field, so focus is moved
 * between the two by hand. Rows report back through callbacks: a tap ends in chooseUser() or
 * chooseAction(), a list key in onListKey(). m_rows holds the users, then the actions, and is
 * filled only while the list exists.
 */
#include "pym_ui/pym_username_dropdown.h"

#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pym_ui {

namespace {

bool isListKey(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down;
}

// A tappable row of the list, with a tick named `markName` when it has one. The list's keys
// (Escape, Up, Down) go to `onListKey` with the row.
class DropdownRow : public QWidget
{
public:
    DropdownRow(const QByteArray& picture, const QString& label, const QString& markName, double s, std::function<void()> onTap,
                std::function<void(QWidget* row, int key)> onListKey, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_onListKey(std::move(onListKey))
    {
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(PymEdgeInsets::all(8, s));
        row->setSpacing(scaled(10, s));
        row->addWidget(new PymSvgImage(picture, std::nullopt, 28, 28, this));
        // The name takes the spare width and is cut with "…" when too long, which leaves room for
        // the tick beside it.
        row->addWidget(new PymPrimaryText(label, TextStyle{Qt::black, 15, 500, Qt::AlignLeft | Qt::AlignVCenter, false,
                                                           true, false},
                                          this),
                       1);
        if (!markName.isEmpty()) {
            auto* mark = new PymText(QStringLiteral("✓"), TextStyle{palette::kPrimary, 20, 600}, this);
            mark->setAccessibleName(markName);
            row->addWidget(mark);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    bool event(QEvent* event) override
    {
        // Escape closes the list, not the page that the window's shortcut would close
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press, which
            // reaches keyPressEvent() below and from there the list-key callback.
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            m_onTap();
        else if (isListKey(event->key()))
            m_onListKey(this, event->key()); // before a scroll area around the rows takes the arrows
        else
            QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (hasFocus()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            paintFocusRing(painter, QRectF(rect()), palette::kPrimary);
        }
    }

private:
    std::function<void()> m_onTap;
    std::function<void(QWidget* row, int key)> m_onListKey;
};

} // namespace

PymUsernameDropdown::PymUsernameDropdown(const QStringList& names, const QString& selected,
                                         const QByteArray& userPicture, const MenuListItem& action0,
                                         const MenuListItem& action1, const QColor& chevronColour, QWidget* parent)
    : QWidget(parent)
    , m_names(names)
    , m_selected(selected)
    , m_userPicture(userPicture)
    , m_actions{action0, action1}
    , m_chevronColour(chevronColour)
    , m_label(new PymText(selected, TextStyle{palette::kFieldText, 14, 400, Qt::AlignLeft | Qt::AlignVCenter, false,
                                              true, false},
                          this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(selected);
    setAccessibleDescription(QStringLiteral("user choice"));
    auto* row = new QHBoxLayout(this);
    row->addWidget(m_label, 1);
    auto* chevrons = new PymText(QStringLiteral("⇕"), TextStyle{chevronColour, 18, 400}, this);
    // PymText takes its text as accessible name; a blank replaces it so that the arrow glyph is
    // not read out.
    chevrons->setAccessibleName(QString(QChar(' ')));
    row->addWidget(chevrons);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevrons->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyScale(scaleOf(this));
}

PymUsernameDropdown::~PymUsernameDropdown()
{
    if (m_list)
        m_list->deleteLater(); // the list lives in the window's layer, not below this field
}

// Changes the field without emitting userSelected. The tick is set when the rows are built, so a
// list already open keeps its old one.
void PymUsernameDropdown::setSelected(const QString& name)
{
    m_selected = name;
    m_label->setText(name);
    setAccessibleName(name);
}

void PymUsernameDropdown::setOpen(bool open)
{
    // Setting the state it already has does nothing, so a second open cannot build a second list
    // over the first.
    if (open == m_open)
        return;
    m_open = open;
    if (m_list) {
        // the keyboard comes back from the list to the field
        if (QWidget* focus = QApplication::focusWidget(); focus && m_list->isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
        m_list->hide();
        // Closing can start in an event handler of one of these rows, so deletion waits for the
        // event loop; deleting at once would destroy the row while its code is still running.
        m_list->deleteLater();
        m_list = nullptr;
        m_rows.clear();
    }
    if (open)
        buildList();
    update();
}

void PymUsernameDropdown::focusRow(int index)
{
    if (!m_list || m_rows.isEmpty())
        return; // the rows went with their list
    // With three users and two actions the indices are 0 to 4: Up from 0 stays at 0, and Down from
    // 4 asks for 5 and stays at 4.
    QWidget* row = m_rows[std::clamp(index, 0, static_cast<int>(m_rows.size()) - 1)];
    row->setFocus(Qt::TabFocusReason);
    if (auto* scroll = m_list->findChild<QScrollArea*>(); scroll && scroll->widget()->isAncestorOf(row))
        scroll->ensureWidgetVisible(row);
}

void PymUsernameDropdown::onListKey(QWidget* row, int key)
{
    if (key == Qt::Key_Escape) {
        setOpen(false);
        return;
    }
    const int at = static_cast<int>(m_rows.indexOf(row));
    // Down from the last user lands on the first action, since both kinds of row share m_rows.
    focusRow(at + (key == Qt::Key_Down ? 1 : -1));
}

// The signal goes out last, so a receiver finds the new selection in place and the list closed.
// When a row calls this, `name` refers to the copy held in its callback, which outlives setOpen()
// because the list is deleted later.
void PymUsernameDropdown::chooseUser(const QString& name)
{
    setSelected(name);
    setOpen(false);
    emit userSelected(name);
}

void PymUsernameDropdown::chooseAction(int number)
{
    setOpen(false);
    emit actionChosen(number);
}

void PymUsernameDropdown::buildList()
{
    // As a child of the window the list can extend past the field's own parent and lie over the
    // widgets below it.
    QWidget* layer = window();
    const double s = m_scale;
    auto* list = new QFrame(layer);
    list->setObjectName(QStringLiteral("dropdownList"));
    list->setStyleSheet(QStringLiteral("QFrame#dropdownList { background: white; border-radius: 10px; "
                                       "border: 1px solid #E7EAF0; }"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, scaled(5, s), 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetMinimumSize); // grows when its rows are scaled on show

    // Has no parent yet: the scroll area or the list adopts it below, depending on listScrolls().
    auto* users = new QWidget;
    auto* userColumn = new QVBoxLayout(users);
    userColumn->setContentsMargins(0, 0, 0, 0);
    userColumn->setSpacing(0);
    const auto listKey = [this](QWidget* row, int key) { onListKey(row, key); };
    for (const QString& name : m_names) {
        const QString mark = name == m_selected ? m_selectedMarkName : QString();
        auto* row = new DropdownRow(m_userPicture, name, mark, s, [this, name] { chooseUser(name); }, listKey, users);
        userColumn->addWidget(row);
        // The users go in first and in the order of m_names, so an index in m_names is also the
        // row's index; toggle() and keyPressEvent() rely on that to find the selected row.
        m_rows.append(row);
    }
    if (listScrolls()) {
        auto* scroll = new PymScrollArea(list); // the rows are the stops
        scroll->setWidget(users);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->viewport()->setAutoFillBackground(false); // the list's white shows through
        users->setAutoFillBackground(false);
        scroll->setFixedHeight(scaled(180, s));
        column->addWidget(scroll);
    } else {
        // up to three rows take the height they need once they are shown and scaled; a
        // height measured now would cut the last one off
        users->setParent(list);
        column->addWidget(users);
    }

    auto* divider = new QFrame(list);
    divider->setFixedHeight(10);
    column->addWidget(divider);
    for (int i = 0; i < 2; ++i) {
        auto* row = new DropdownRow(m_actions[i].picture, m_actions[i].label, QString(), s, [this, i] { chooseAction(i); },
                                    listKey, list);
        column->addWidget(row);
        m_rows.append(row);
    }

    const QPoint below = mapTo(layer, QPoint(0, height() + 5));
    list->setMaximumHeight(scaled(250, s));
    list->adjustSize();
    // The height comes from adjustSize() but the width from the window: one 400 wide gives a list
    // 360 wide.
    list->resize(static_cast<int>(layer->width() * 0.9), list->height());
    list->move(below);
    list->show();
    list->raise();
    m_list = list;
}

void PymUsernameDropdown::applyScale(double s)
{
    m_scale = s;
    setFixedHeight(static_cast<int>(40 * s));
    layout()->setContentsMargins(scaled(12, s), 0, scaled(12, s), 0);
}

void PymUsernameDropdown::toggle()
{
    setOpen(!m_open);
    // indexOf() gives -1 when the selected name is not in the list; the first row then takes the
    // focus.
    if (m_open) // the keyboard goes to the selected user's row, however the list was opened
        focusRow(std::max(0, static_cast<int>(m_names.indexOf(m_selected))));
}

void PymUsernameDropdown::mousePressEvent(QMouseEvent* event)
{
    // The press is the field's: the page below, which closes the list on a press elsewhere,
    // would close it here and the release open it again.
    event->accept();
}

void PymUsernameDropdown::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

bool PymUsernameDropdown::event(QEvent* event)
{
    // while the list is open, Escape closes it, not the page that the window's shortcut would close
    if (event->type() == QEvent::ShortcutOverride && m_open && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // As in the rows, accepting turns the shortcut into a key press, and keyPressEvent()
        // closes the list. While the list is closed, Escape is left to the window.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PymUsernameDropdown::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape && m_open) {
        setOpen(false);
        return;
    }
    const bool toggles = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Down opens a closed list and otherwise moves into it; Up acts only while the list is open.
    // The field can hold the focus with the list open because setOpen() itself does not move the
    // focus to a row.
    if (toggles || key == Qt::Key_Down || (key == Qt::Key_Up && m_open)) {
        if (toggles || !m_open)
            toggle();
        else
            focusRow(std::max(0, static_cast<int>(m_names.indexOf(m_selected))));
        return;
    }
    QWidget::keyPressEvent(event);
}

void PymUsernameDropdown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = m_open ? palette::kPrimary : palette::kFieldBorder;
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::white);
    // The half-pixel inset centres the one-pixel border on whole pixels, so it is drawn sharp and
    // not cut at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), palette::kPrimary); // the keyboard, as on every other stop
}

void PymUsernameDropdown::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QWidget::showEvent(event);
}

} // namespace pym_ui
