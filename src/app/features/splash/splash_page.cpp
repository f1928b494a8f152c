/*
 * Lays out a start screen from configuration flags and, after one delay, signals that
 * initialisation may begin. The constructor does nearly all the work: it builds the column, sets
 * the margins and hands the wait to a scheduler. Later events only repaint the background and
 * refresh the margins.
 */
#include "app/features/splash/splash_page.h"

#include "pym_ui/pym_circular_progress.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace app {

SplashPage::SplashPage(const SplashPageConfig& config, pym_ui::Scheduler scheduler, QWidget* parent)
    : QWidget(parent)
    , m_config(config)
    , m_layout(new QVBoxLayout(this))
{
    // The footer text names the page even when its flag keeps it off the screen.
    setAccessibleName(config.footerText.isEmpty() ? QStringLiteral("Starting") : config.footerText);
    m_layout->setSpacing(0);
    // The logo and the footer each bring their own stretch, the loader does not. With both shown,
    // the two equal stretches lie above the logo and above the footer.
    const bool anyFlexible = config.showAppLogo || config.showFooterText;
    if (!anyFlexible)
        m_layout->addStretch(1); // a lone loader stays centred
    if (config.showAppLogo) {
        m_layout->addStretch(1);
        m_layout->addWidget(new pym_ui::PymSvgImage(config.splashImage, config.primary, 100, 120, this), 0,
                            Qt::AlignHCenter);
    }
    if (config.showLoader) {
        m_layout->addSpacing(40);
        // the arc in the primary colour over a faint track of it, so that it visibly turns
        QColor track = config.primary;
        track.setAlphaF(0.2f);
        m_layout->addWidget(new pym_ui::PymCircularProgress(config.primary, 36, 10, false, track, this), 0,
                            Qt::AlignHCenter);
    }
    if (config.showFooterText) {
        m_layout->addStretch(1);
        auto* footer = new QHBoxLayout;
        // the ornament and the text as one centred group; the text wraps when the row is short
        footer->addStretch(1);
        footer->addWidget(new pym_ui::PymSvgImage(config.ornament, std::nullopt, std::nullopt, std::nullopt, this));
        footer->addSpacing(10);
        footer->addWidget(new pym_ui::PymSecondaryText(config.footerText, config.primary, 13, Qt::AlignCenter, this));
        footer->addStretch(1);
        m_layout->addLayout(footer);
    }
    if (!anyFlexible)
        m_layout->addStretch(1);
    applyScale(pym_ui::scaleOf(this));

    if (!scheduler)
        scheduler = pym_ui::timerScheduler(this);
    // A scheduler passed in may run its callback after the page is gone; the guarded pointer then
    // makes it do nothing.
    QPointer<SplashPage> self(this);
    scheduler(kStartDelay, [self] {
        if (self)
            emit self->initRequested();
    });
}

void SplashPage::applyScale(double s)
{
    m_layout->setContentsMargins(pym_ui::scaled(20, s), 0, pym_ui::scaled(20, s), pym_ui::scaled(30, s));
}

void SplashPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_config.background);
}

void SplashPage::showEvent(QShowEvent* event)
{
    // The scale taken in the constructor may no longer hold once the page is shown, so the margins
    // are set again before the base class handles the event.
    applyScale(pym_ui::scaleOf(this));
    QWidget::showEvent(event);
}

} // namespace app
