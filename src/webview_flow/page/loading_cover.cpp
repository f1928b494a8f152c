/*
 * Dims the whole area it is given and centres an opaque white panel on it, with a spinner and a
 * stop button that stays hidden until setStopLabel() gives it a text. The press goes out as
 * stopTapped(); ending the load and hiding the cover are left to whoever listens.
 */
#include "webview_flow/page/loading_cover.h"

#include <QPainter>
#include <QVBoxLayout>

#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_circular_progress.h"

namespace webview_flow {

namespace {

// the dimming of the page below, as the application's modal entries dim what lies below them
constexpr double kDimming = 0.24;

} // namespace

LoadingCover::LoadingCover(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Loading"));
    // Focus comes by a click or by setFocus(), not by Tab.
    setFocusPolicy(Qt::ClickFocus);

    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    QColor track = pym_ui::palette::kPrimary;
    track.setAlphaF(0.2f);
    auto* spinner = new pym_ui::PymCircularProgress(pym_ui::palette::kPrimary, 67, 4, true, track, panel);
    pym_ui::PrimaryButtonOptions options;
    options.activeButtonColor = pym_ui::palette::kWhite;
    options.activeButtonTextColor = pym_ui::palette::kPrimary;
    options.borderColor = pym_ui::palette::kPrimary;
    options.borderWidth = 1.5;
    options.buttonWidth = 180; // room for the label in every language
    m_stop = new pym_ui::PymPrimaryButton(QString(), options, panel);
    m_stop->hide();
    connect(m_stop, &pym_ui::PymPrimaryButton::tapped, this, &LoadingCover::stopTapped);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(20);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_stop, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void LoadingCover::setStopLabel(const QString& label)
{
    m_stop->setText(label);
    m_stop->setAccessibleName(label);
    // An empty label also hides a button shown earlier.
    m_stop->setVisible(!label.isEmpty());
    m_stop->updateGeometry();
}

void LoadingCover::paintEvent(QPaintEvent*)
{
    // Only translucent black is painted, so the page stays visible: white (255) comes out at about
    // 255 × 0.76 = 194. Child widgets are painted after their parent, so the panel is not dimmed.
    QPainter painter(this);
    QColor dim(Qt::black);
    dim.setAlphaF(static_cast<float>(kDimming));
    painter.fillRect(rect(), dim);
}

} // namespace webview_flow
