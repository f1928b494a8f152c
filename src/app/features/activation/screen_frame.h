#pragma once

#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_layout.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace activation {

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

// The common frame of these screens: a header on top, a scrolling-free body column with
// the kit's margins, and an optional footer bar with one primary button, on white.
class ScreenFrame : public QWidget
{
    Q_OBJECT

public:
    ScreenFrame(const ScreenLook& look, const pym_ui::HeaderOptions& header, QWidget* parent = nullptr);

    [[nodiscard]] pym_ui::PymHeader* header() const { return m_header; }
    [[nodiscard]] QVBoxLayout* body() const { return m_body; }
    // Adds the footer bar holding a full-width primary button; returns the button.
    pym_ui::PymPrimaryButton* addFooterButton(const QString& label, bool disabled);
    // A label above an input, in the kit's label style.
    QWidget* addLabel(const QString& text);

    // Gives `target` the focus now and again when the focus next comes back to this page
    // from elsewhere (a popup shown right after a clearing request closes and would
    // otherwise hand the focus to another field).
    void focusNowAndOnReturn(QWidget* target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_focusOnReturn;
    ScreenLook m_look;
    pym_ui::PymHeader* m_header;
    QVBoxLayout* m_body;
};

} // namespace activation
