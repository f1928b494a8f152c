#pragma once

#include "pym_ui/scale.h"

#include <QByteArray>
#include <QColor>
#include <QWidget>

#include <chrono>

class QVBoxLayout;

namespace app {

// What the splash page shows, read from the feature and colour configurations by the
// caller: each part only when its flag is exactly true.
struct SplashPageConfig
{
    bool showAppLogo = false;
    bool showFooterText = false;
    bool showLoader = false;
    QColor background = Qt::white;
    QColor primary;
    QByteArray splashImage; // SVG markup of the start picture
    QByteArray ornament;    // SVG markup of the footer's ornament
    QString footerText;
};

// The page of the initial route. One second after it is created it asks for the SDK
// start (initRequested); it has no control and is replaced by the first screen.
class SplashPage : public QWidget, public pym_ui::Scalable
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kStartDelay{1000};

    // `scheduler` runs the one-second wait; tests pass a manual clock.
    explicit SplashPage(const SplashPageConfig& config, pym_ui::Scheduler scheduler = {}, QWidget* parent = nullptr);

    void applyScale(double s) override;

signals:
    void initRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SplashPageConfig m_config;
    QVBoxLayout* m_layout;
};

} // namespace app
