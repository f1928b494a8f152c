#pragma once

#include "pym_ui/scale.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace pym_ui {

// An indeterminate circular progress indicator: a turning arc over an optional track.
// The diameter is a design length (times s); the stroke is one too when `strokeScaled`.
class PymCircularProgress : public QWidget, public Scalable
{
    Q_OBJECT

public:
    PymCircularProgress(const QColor& colour, double diameter, double stroke, bool strokeScaled,
                        std::optional<QColor> track = std::nullopt, QWidget* parent = nullptr);

    void applyScale(double s) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_colour;
    std::optional<QColor> m_track;
    double m_diameter;
    double m_stroke;
    bool m_strokeScaled;
    QVariantAnimation* m_turn;
    double m_scale = 1.0;
};

} // namespace pym_ui
