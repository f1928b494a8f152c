#pragma once

#include <QWidget>

namespace pym_ui {
class PymPrimaryButton;
} // namespace pym_ui

namespace webview_flow {

// What lies over the web page while a load is under way: the page below takes no press and
// no typing, a spinner says that something is coming, and Stop ends the wait. The cover
// itself can hold the keyboard (Escape and Alt+Left reach the page it covers); Enter there
// presses nothing, so a second Enter meant for the page's own form stops no load.
class LoadingCover final : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingCover(QWidget* parent = nullptr);

    // The stop control's label; without one it is not shown.
    void setStopLabel(const QString& label);

signals:
    void stopTapped();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    pym_ui::PymPrimaryButton* m_stop;
};

} // namespace webview_flow
