#pragma once

#include "pym_ui/popup_list.h"
#include "pym_ui/scale.h"

#include <QByteArray>
#include <QList>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QFrame;

namespace pym_ui {

class PymText;

// One action row under the user list.
struct MenuListItem
{
    QString label;
    QByteArray picture;
};

// The user choice of the login screen: a field with the selected name that opens a list
// of the users (scrollable when there are more than three) and two action rows below it.
// The list lies in the window's top layer, under the field, as wide as 90 % of the window;
// an entry of the route stack that opens over the page closes it.
class PymUsernameDropdown : public QWidget, public Scalable, public PopupListOwner
{
    Q_OBJECT

public:
    PymUsernameDropdown(const QStringList& names, const QString& selected, const QByteArray& userPicture,
                        const MenuListItem& action0, const MenuListItem& action1, const QColor& chevronColour,
                        QWidget* parent = nullptr);
    ~PymUsernameDropdown() override;

    [[nodiscard]] QString selected() const { return m_selected; }
    // What a screen reader calls the mark on the selected user's row, in the host's language.
    void setSelectedMarkName(const QString& name) { m_selectedMarkName = name; }
    void setSelected(const QString& name);
    [[nodiscard]] bool isOpen() const { return m_open; }
    void setOpen(bool open);
    void closePopupList() override { setOpen(false); }
    // The list while open (null otherwise), and whether its user rows scroll.
    [[nodiscard]] QFrame* list() const { return m_list; }
    [[nodiscard]] bool listScrolls() const { return m_names.size() > 3; }

    // Opens the list as if tapped, chooses a row; for the screen and its tests.
    void chooseUser(const QString& name);
    void chooseAction(int number);

    void applyScale(double s) override;

signals:
    void userSelected(const QString& name);
    void actionChosen(int number);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildList();
    // Opens the list with the keyboard on the selected user's row, or closes it.
    void toggle();
    // The keyboard on the list: its row at `index` (clamped to the rows), and the list's keys
    // on a row: Up and Down move to the row above or below, Escape closes the list.
    void focusRow(int index);
    void onListKey(QWidget* row, int key);

    QStringList m_names;
    QString m_selected;
    QString m_selectedMarkName = QStringLiteral("selected");
    QByteArray m_userPicture;
    MenuListItem m_actions[2];
    QColor m_chevronColour;
    PymText* m_label;
    QPointer<QFrame> m_list;
    QList<QWidget*> m_rows; // the list's rows from the top, users then actions; empty while closed
    bool m_open = false;
    double m_scale = 1.0;
};

} // namespace pym_ui
