#pragma once

#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/scale.h"

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace screen_frame {

// What every PIN-mode screen draws with: the configured colours and the asset pictures
// (read from the asset archive by the caller; a missing picture is empty and draws nothing).
struct ScreenLook
{
    QColor primary{0x14, 0x4B, 0x3C};
    QColor primaryLight{0xF2, 0xF6, 0xF4};
    QColor pinBorder{0xE7, 0xEA, 0xF0};
    QColor activeButton{0x14, 0x4B, 0x3C};
    QColor activeButtonText{Qt::white};
    std::function<QByteArray(const char* path)> picture;

    [[nodiscard]] QByteArray image(const char* path) const { return picture ? picture(path) : QByteArray(); }
    // The full-width primary button in these colours.
    [[nodiscard]] pym_ui::PrimaryButtonOptions wideButton() const;
    // The header with the back icon (when `withBack`), the title and the close icon.
    [[nodiscard]] pym_ui::HeaderOptions backCloseHeader(const QString& title, bool withBack) const;
};

// The bar at the foot of a screen holding its primary button; as high as the pages' footer
// size (74 x s, more for a large text scale), on the light primary colour with a thin top border.
class FooterBar : public QFrame, public pym_ui::Scalable
{
    Q_OBJECT

public:
    FooterBar(const ScreenLook& look, QWidget* parent = nullptr);
    void applyScale(double s) override;

protected:
    void showEvent(QShowEvent* event) override;
};

// The common frame of these screens: a header on top, a scrolling-free body column with
// the kit's margins, and an optional footer bar with one primary button, on white.
class ScreenFrame : public QWidget
{
    Q_OBJECT

public:
    ScreenFrame(const ScreenLook& look, const pym_ui::HeaderOptions& header, QWidget* parent = nullptr);
    ~ScreenFrame() override;

    [[nodiscard]] pym_ui::PymHeader* header() const { return m_header; }
    [[nodiscard]] QVBoxLayout* body() const { return m_body; }
    // Adds the footer bar holding a full-width primary button; returns the button.
    pym_ui::PymPrimaryButton* addFooterButton(const QString& label, bool disabled);
    // Adds `widget` below the body's items, taking the body's free space (the version line,
    // which draws itself at the bottom of the space it gets).
    void addFill(QWidget* widget);
    // A label above an input, in the kit's label style.
    QWidget* addLabel(const QString& text);

    // Gives `target` the focus now and again when the focus next comes back to this page
    // from elsewhere (a popup shown right after a clearing request closes and would
    // otherwise hand the focus to another field).
    void focusNowAndOnReturn(QWidget* target);
    // The control that takes the keyboard whenever the page is shown: when it opens and when
    // it is on top again after a page above it closed (the navigator would hand the focus
    // to the page's first control, a header icon). A text field of the page that already
    // has the focus by then keeps it.
    void setFocusOnShow(QWidget* target) { m_focusOnShow = target; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Application-wide, so Qt would end it only in ~QObject: ~QWidget moves the focus first,
    // and the receiver would run on a half-destroyed page. Ended in ~ScreenFrame.
    QMetaObject::Connection m_focusWatch;
    QPointer<QWidget> m_focusOnReturn;
    QPointer<QWidget> m_focusOnShow;
    bool m_filled = false;
    ScreenLook m_look;
    pym_ui::PymHeader* m_header;
    QVBoxLayout* m_body;
};

} // namespace screen_frame
