/*
 * Turns design lengths into whole pixels for a widget's window and carries that window's factor
 * through a widget tree. rescaleTree reads the factor once at the root and hands the same value to
 * each Scalable it finds, which can then size itself with scaled and the inset helpers.
 * timerScheduler stands apart: it ties delayed calls to the life of a context object.
 */
#include "pym_ui/scale.h"

#include "size_scale/size_scale_service.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace pym_ui {

double scaleOf(const QWidget* widget)
{
    return size_scale::SizeScaleService::getSizeScaleFactor(widget);
}

void rescaleTree(QWidget* root)
{
    if (!root)
        return;
    const double s = scaleOf(root);
    if (auto* self = dynamic_cast<Scalable*>(root))
        self->applyScale(s);
    for (QWidget* child : root->findChildren<QWidget*>())
        if (auto* scalable = dynamic_cast<Scalable*>(child))
            scalable->applyScale(s);
}

int scaled(double designLength, double s)
{
    // Halves round away from zero: 10 at s = 1.25 is 12.5 and gives 13.
    return static_cast<int>(std::lround(designLength * s));
}

namespace PymEdgeInsets {

QMargins all(double value, double s)
{
    const int v = scaled(value, s);
    return {v, v, v, v};
}

QMargins symmetric(double s, double horizontal, double vertical)
{
    const int h = scaled(horizontal, s);
    const int v = scaled(vertical, s);
    return {h, v, h, v};
}

QMargins only(double s, double bottom, double left, double right, double top)
{
    // QMargins takes left, top, right, bottom, so the parameters are reordered here.
    return {scaled(left, s), scaled(top, s), scaled(right, s), scaled(bottom, s)};
}

QMargins fromLRTB(double bottom, double s, double left, double top, double right)
{
    return {scaled(left, s), scaled(top, s), scaled(right, s), scaled(bottom, s)};
}

QMargins fromLTRB(double s, double left, double top, double right, double bottom)
{
    return {scaled(left, s), scaled(top, s), scaled(right, s), scaled(bottom, s)};
}

} // namespace PymEdgeInsets

Scheduler timerScheduler(QObject* context)
{
    QPointer<QObject> guard(context);
    // The guard covers a context gone before scheduling; singleShot's context argument covers one
    // that goes during the delay.
    return [guard](std::chrono::milliseconds delay, std::function<void()> action) {
        if (guard)
            QTimer::singleShot(delay, guard.data(), std::move(action));
    };
}

} // namespace pym_ui
