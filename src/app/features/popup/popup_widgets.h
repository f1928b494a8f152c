#pragma once

#include "app/route/navigator.h"
#include "pym_ui/scale.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>

#include <functional>

namespace app {

// A popup's action button: the label centred at size 15 in the configuration's primary
// colour. With close-first it closes its popup before it runs the action.
class PopupButton : public QAbstractButton, public pym_ui::Scalable
{
    Q_OBJECT

public:
    // `close` is empty when the button does not close its popup itself.
    PopupButton(const QString& label, std::function<void()> action, std::function<void()> close,
                const QColor& colour, QWidget* parent = nullptr);

    void applyScale(double s) override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_action;
    std::function<void()> m_close;
    QColor m_colour;
    double m_scale = 1.0;
};

// The frame of every popup and overlay: an alert in the iOS style, a white rounded
// panel with a title area, a content area and, for popups, a row of buttons separated by
// hairlines.
class AlertDialog : public QFrame, public pym_ui::Scalable
{
    Q_OBJECT

public:
    AlertDialog(QWidget* title, QWidget* content, const QList<PopupButton*>& buttons, QWidget* parent = nullptr);

    void applyScale(double s) override;

protected:
    void showEvent(QShowEvent* event) override;
};

// The two-button question. Escape answers it with the negative button: the way out
// that every such question offers.
class DoubleButtonPopup : public QWidget, public pym_ui::EscapeHandler
{
    Q_OBJECT

public:
    DoubleButtonPopup(AlertDialog* dialog, PopupButton* negative, QWidget* parent = nullptr);
    void handleEscape() override;

private:
    PopupButton* m_negative;
};

// The three-button update offer: it must be answered with one of its buttons, so
// Escape does nothing.
class TripleButtonPopup : public QWidget, public pym_ui::EscapeHandler
{
    Q_OBJECT

public:
    explicit TripleButtonPopup(AlertDialog* dialog, QWidget* parent = nullptr);
    void handleEscape() override {}
};

// The title of a popup (size 15, weight 400) and its description (size 13, weight 500),
// centred and wrapped, as plain text.
[[nodiscard]] QWidget* popupTitle(const QString& title);
[[nodiscard]] QWidget* popupDescription(const QString& description, int inset);

} // namespace app
