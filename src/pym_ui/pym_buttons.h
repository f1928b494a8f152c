#pragma once

#include "pym_ui/palette.h"
#include "pym_ui/scale.h"
#include "pym_ui/tap_guard.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>
#include <QPushButton>
#include <QRectF>

#include <limits>
#include <optional>

class QKeyEvent;
class QPainter;
class QRectF;

namespace pym_ui {

class PymSvgImage;

struct PrimaryButtonOptions
{
    QColor activeButtonColor = palette::kPrimary;
    QColor activeButtonTextColor = palette::kWhite;
    bool autofocus = false;
    std::optional<QColor> borderColor; // no border when absent, whatever borderWidth says
    double borderWidth = 2.0;          // not scaled
    double buttonTextSize = 15;
    std::optional<double> buttonWidth; // design units; kFill fills the row; absent: as wide as the label
    bool isDisabled = false;
};

inline constexpr double kFill = std::numeric_limits<double>::infinity();

// Enter or Return, not held down: the key that presses the focused button, as Space does.
bool isActivationKey(const QKeyEvent& event);

// The keyboard's ring of the kit's controls: dashed, 1.5 wide, just inside `rect`, in `colour`.
void paintFocusRing(QPainter& painter, const QRectF& rect, const QColor& colour);

// What the kit's buttons share: the accessible label, the focus, the pointer, Enter as well
// as Space pressing the focused button, s applied when shown, and the signal tapped, which
// goes through the one-second guard for the guarded buttons.
class KitButton : public QAbstractButton, public Scalable
{
    Q_OBJECT

public:
    KitButton(const QString& label, bool guarded, QWidget* parent);

    TapGuard& tapGuard() { return m_guard; }

signals:
    void tapped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TapGuard m_guard;
};

// The kit's main button: 50 x s high, radius 8, its label on one line cut with an
// ellipsis. A tap, or Enter or Space while it has the focus, emits tapped once; further
// taps within a second are ignored. A disabled button is drawn in the disabled colours
// and takes no taps.
class PymPrimaryButton : public KitButton
{
    Q_OBJECT

public:
    explicit PymPrimaryButton(const QString& label, const PrimaryButtonOptions& options = {},
                              QWidget* parent = nullptr);

    void setIsDisabled(bool disabled);
    [[nodiscard]] bool isDisabled() const { return !isEnabled(); }
    [[nodiscard]] const PrimaryButtonOptions& options() const { return m_options; }

    void applyScale(double s) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PrimaryButtonOptions m_options;
    double m_scale = 1.0;
    bool m_focusedOnce = false;
};

// The outlined button: 45 x s by 140 x s, a border of 1 in the primary colour, the label
// at size 11 aligned to the start. Same one-second guard as the primary button.
class PymOutlineButton : public KitButton
{
    Q_OBJECT

public:
    explicit PymOutlineButton(const QString& label, QWidget* parent = nullptr);

    void applyScale(double s) override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_scale = 1.0;
};

// A text button with a tinted icon before an underlined label; tinted while pressed or
// hovered.
class PymIconTextButton : public KitButton
{
    Q_OBJECT

public:
    PymIconTextButton(const QByteArray& iconMarkup, const QString& label, QWidget* parent = nullptr);

    void applyScale(double s) override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PymSvgImage* m_icon;
    double m_scale = 1.0;
    bool m_hovered = false;
};

// A flat push button for what a page answers with in words or in a row of its own (a dialog's
// OK, a sheet's Done, a link-like footer, a list row): a Tab stop that shows the keyboard
// only with the kit's ring, in `ring`, `ringOutset` outside its edge, never with its style's
// focus frame or a `:focus` rule of its style sheet; Enter presses it as Space does.
class PymFlatButton : public QPushButton
{
public:
    explicit PymFlatButton(const QString& label = {}, QColor ring = palette::kPrimary, QWidget* parent = nullptr);

    void setRingOutset(double outset) { m_ringOutset = outset; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_ring;
    double m_ringOutset = 0;
};

} // namespace pym_ui
