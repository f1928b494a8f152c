#pragma once

#include <QMargins>

#include <chrono>
#include <functional>

class QObject;
class QWidget;

namespace pym_ui {

// A control whose lengths are design lengths times the size scale factor s of the window
// it is in. It is given s when it is shown and whenever the window's height changes
// (rescaleTree), so a new window height resizes the whole screen at the next layout.
class Scalable
{
public:
    virtual ~Scalable() = default;
    virtual void applyScale(double s) = 0;
};

// s for the window that holds `widget` (see size_scale::SizeScaleService).
[[nodiscard]] double scaleOf(const QWidget* widget);
// Gives every Scalable below `root` (and `root` itself) the current s of its window.
void rescaleTree(QWidget* root);

// Insets in design units times s; a design length rounds to the nearest whole pixel.
[[nodiscard]] int scaled(double designLength, double s);

namespace PymEdgeInsets {

[[nodiscard]] QMargins all(double value, double s);
[[nodiscard]] QMargins symmetric(double s, double horizontal, double vertical = 0);
[[nodiscard]] QMargins only(double s, double bottom = 0, double left = 0, double right = 0, double top = 0);
// Note the order: the first value is the bottom inset.
[[nodiscard]] QMargins fromLRTB(double bottom, double s, double left, double top, double right = 0);
[[nodiscard]] QMargins fromLTRB(double s, double left, double top, double right, double bottom);

} // namespace PymEdgeInsets

// Runs `action` once after `delay` unless `context` is gone by then; the controls'
// timers go through one, so tests replace it with a manual clock.
using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;
[[nodiscard]] Scheduler timerScheduler(QObject* context);

} // namespace pym_ui
