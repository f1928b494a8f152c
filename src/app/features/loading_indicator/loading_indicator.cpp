#include "app/features/loading_indicator/loading_indicator.h"

#include "app/features/popup/popup_widgets.h"
#include "pym_ui/pym_circular_progress.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace app {

LoadingIndicator::LoadingIndicator(const QString& title, const QString& message, const QColor& primary,
                                   const QByteArray& icon, QWidget* parent)
    : QWidget(parent)
{
    build(title, 12, message, primary, icon);
}

LoadingIndicator::LoadingIndicator(const QString& title, const QString& label, ProgressStream* progress,
                                   const QColor& primary, const QByteArray& icon, QWidget* parent)
    : QWidget(parent)
{
    build(title, 14, label, primary, icon);
    if (progress)
        connect(progress, &ProgressStream::progressed, this,
                [this, label](double percent) { m_line->setText(progressText(label, percent)); });
}

QString LoadingIndicator::progressLine() const
{
    return m_line->text();
}

QString LoadingIndicator::progressText(const QString& label, double percent)
{
    return label + QLatin1Char(' ') + QString::number(percent, 'f', 0) + QStringLiteral(" %");
}

void LoadingIndicator::build(const QString& title, double titleSize, const QString& line, const QColor& primary,
                             const QByteArray& icon)
{
    auto* spinnerArea = new QWidget;
    auto* stack = new QGridLayout(spinnerArea);
    stack->setContentsMargins(0, 0, 0, 0);
    // the spinner: 67 x 67, a stroke of 4 x s. Its turning arc alone covers a quarter of
    // the circle, and the centred icon then reads as sitting low and left of it; a faint
    // track shows the whole circle the icon is centred in.
    QColor track = primary;
    track.setAlphaF(0.2f);
    stack->addWidget(new pym_ui::PymCircularProgress(primary, 67, 4, true, track), 0, 0, Qt::AlignCenter);
    stack->addWidget(new pym_ui::PymSvgImage(icon, std::nullopt, 24, 24), 0, 0, Qt::AlignCenter);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(2);
    const pym_ui::TextStyle titleStyle{Qt::black, titleSize, 400, Qt::AlignCenter};
    column->addWidget(new pym_ui::PymPrimaryText(title, titleStyle));
    auto* lineText = new pym_ui::PymPrimaryText(line, pym_ui::TextStyle{Qt::black, 10, 400, Qt::AlignCenter});
    m_line = lineText;
    column->addWidget(lineText);
    // in its place first: shown without a parent, it would be a window of its own for a
    // moment, and the application's window would lose the keyboard
    lineText->setVisible(!line.isEmpty() || titleSize == 14);

    auto* dialog = new AlertDialog(spinnerArea, content, {});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    // announced as a busy notice; it has no control and takes no keys
    setAccessibleName(title.isEmpty() ? QStringLiteral("Loading") : title);
    setFocusPolicy(Qt::StrongFocus);
}

} // namespace app
