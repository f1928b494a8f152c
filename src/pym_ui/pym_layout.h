#pragma once

#include "pym_ui/scale.h"

#include <QByteArray>
#include <QColor>
#include <QScrollArea>
#include <QWidget>

class QAbstractScrollArea;

#include <optional>

class QHBoxLayout;

namespace pym_ui {

class PymHeaderText;
class PymIconButton;

// A box whose given height and width are design lengths times s; an absent one is left
// to the child (or is 0 without a child). kFill as width fills the available width.
class PymSizedBox : public QWidget, public Scalable
{
    Q_OBJECT

public:
    explicit PymSizedBox(std::optional<double> height, std::optional<double> width = std::nullopt,
                         QWidget* child = nullptr, QWidget* parent = nullptr);

    void applyScale(double s) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<double> m_height;
    std::optional<double> m_width;
};

struct HeaderOptions
{
    QByteArray leftPicture;
    double leftHeight = 45;
    double leftWidth = 90;
    bool leftShown = true;
    QString leftAccessibleName;
    QByteArray rightPicture;
    double rightHeight = 24;
    double rightWidth = 24;
    QString rightAccessibleName;
    QString title;
    bool titleShown = true;
    QColor background = Qt::white;
};

// The bar at the top of a screen: 60 x s high, the left icon, the centred title and the
// right icon, all in the primary colour. A hidden item takes no space. leftTapped and
// rightTapped report taps; without a connection a tap does nothing, and the icon is a
// picture only: no Tab stop, no pointing hand.
class PymHeader : public QWidget, public Scalable
{
    Q_OBJECT

public:
    explicit PymHeader(const HeaderOptions& options, QWidget* parent = nullptr);

    void applyScale(double s) override;
    [[nodiscard]] PymIconButton* leftIcon() const { return m_left; }
    [[nodiscard]] PymIconButton* rightIcon() const { return m_right; }

signals:
    void leftTapped();
    void rightTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;

private:
    HeaderOptions m_options;
    QHBoxLayout* m_layout;
    PymIconButton* m_left = nullptr;
    PymHeaderText* m_title = nullptr;
    PymIconButton* m_right;
};

struct MenuItemOptions
{
    QByteArray leadingPicture;
    QString title;
    QString subtitle; // not drawn when empty
    QByteArray trailingPicture;
    std::optional<QColor> leadingColour;
    std::optional<QColor> trailingColour;
    double titleSize = 12.5;
    bool dividerShown = true;
    bool trailingOnly = false; // only the trailing icon reacts to taps
};

// A row of a settings or account list. With trailingOnly false a tap (or a double tap,
// once) anywhere on the row emits tapped; otherwise only the trailing icon does.
class PymMenuItem : public QWidget, public Scalable
{
    Q_OBJECT

public:
    explicit PymMenuItem(const MenuItemOptions& options, QWidget* parent = nullptr);

    void applyScale(double s) override;

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    MenuItemOptions m_options;
    PymIconButton* m_trailing;
    double m_scale = 1.0;
    bool m_secondOfDouble = false;
};

// The kit's scroll bar for lists and scrolling pages: a thin grey handle without arrow
// buttons or a track, as a touch-first list shows it.
void useThinScrollBars(QAbstractScrollArea& area);

// The kit's scroller around a page's content or a list: no frame, the content as wide as the
// area, the kit's thin scroll bars. Tab goes to the controls inside, scrolling each into view,
// and the keys they leave (the page keys, the arrows) scroll the area. Content that holds no
// such control but is longer than the area (a text to read) makes the area itself a Tab stop,
// with the kit's ring, so that the keyboard scrolls it too.
class PymScrollArea : public QScrollArea
{
public:
    explicit PymScrollArea(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTabStop();
};

} // namespace pym_ui
