#pragma once

#include "pym_ui/scale.h"

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QSvgRenderer;

namespace pym_ui {

// An SVG picture given as markup (screens read it from the asset archive; the kit never
// reads files). It is drawn to fit inside its box, aspect ratio kept, centred. The box is
// height x s by width x s where given; a missing dimension follows the picture. With a
// colour every painted pixel takes that colour with the picture's own coverage.
class PymSvgImage : public QWidget, public Scalable
{
    Q_OBJECT

public:
    PymSvgImage(const QByteArray& markup, std::optional<QColor> colour = std::nullopt,
                std::optional<double> height = std::nullopt, std::optional<double> width = std::nullopt,
                QWidget* parent = nullptr);
    ~PymSvgImage() override;

    void setMarkup(const QByteArray& markup);
    void setColour(std::optional<QColor> colour);
    [[nodiscard]] std::optional<QColor> colour() const { return m_colour; }
    [[nodiscard]] bool isValidPicture() const;

    void applyScale(double s) override;
    [[nodiscard]] QSize sizeHint() const override;
    // The picture as it is drawn in a box of `box` device-independent pixels.
    [[nodiscard]] QImage render(QSize box, qreal devicePixelRatio = 1.0) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QSvgRenderer* m_renderer;
    std::optional<QColor> m_colour;
    std::optional<double> m_height;
    std::optional<double> m_width;
    double m_scale = 1.0;
};

// A picture that acts as a button: a tap (a double tap counts once) or Enter or Space
// while it has the focus emits tapped. `accessibleName` says what it does.
class PymIconButton : public PymSvgImage
{
    Q_OBJECT

public:
    PymIconButton(const QByteArray& markup, const QString& accessibleName, std::optional<QColor> colour,
                  std::optional<double> height, std::optional<double> width, QWidget* parent = nullptr);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_secondOfDouble = false;
};

} // namespace pym_ui
