#pragma once

#include <QColor>
#include <QWidget>

namespace app::internal {

// The dark layer behind a dialog, a bottom sheet or the loading overlay. It covers the
// entries below, takes every pointer press so that nothing below reacts, and is not
// dismissed by a tap: a modal entry closes only through its own controls.
class ModalBarrier : public QWidget
{
    Q_OBJECT

public:
    enum class Placement { centred, bottom };

    ModalBarrier(QWidget* content, Placement placement, QColor colour, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_colour;
};

} // namespace app::internal
