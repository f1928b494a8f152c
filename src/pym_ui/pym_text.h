#pragma once

#include "pym_ui/scale.h"

#include <QColor>
#include <QLabel>

namespace pym_ui {

// How a kit text is drawn. Sizes are nominal (design) font sizes; the text is drawn with
// a text scale factor equal to s, in place of the desktop's own text scaling.
struct TextStyle
{
    QColor colour = Qt::black;
    double size = 14;
    int weight = 500; // 100 .. 900, as in CSS
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool softWrap = true;
    bool ellipsis = false; // one line, cut with "…"
    bool underline = false;
    // With soft wrap: at most this many lines, the last one cut with "…"; 0 is no limit.
    int maxLines = 0;
};

// One text of the kit. Always plain text: server and SDK texts pass through here and
// must never be read as markup.
class PymText : public QLabel, public Scalable
{
    Q_OBJECT

public:
    PymText(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] const TextStyle& style() const { return m_style; }
    void setColour(const QColor& colour);

    void applyScale(double s) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateShownText();
    [[nodiscard]] bool elidesByWidth() const { return m_style.ellipsis || m_style.maxLines > 0; }

    QString m_text;
    TextStyle m_style;
    double m_scale = 1.0;
};

// The kit's main text: black and weight 500 unless told otherwise.
class PymPrimaryText : public PymText
{
    Q_OBJECT
public:
    PymPrimaryText(const QString& text, const TextStyle& style, QWidget* parent = nullptr) : PymText(text, style, parent) {}
};

// Weight 400.
class PymSecondaryText : public PymText
{
    Q_OBJECT
public:
    PymSecondaryText(const QString& text, const QColor& colour, double size, Qt::Alignment alignment,
                     QWidget* parent = nullptr);
};

// Weight 600, one line, cut with an ellipsis.
class PymHeaderText : public PymText
{
    Q_OBJECT
public:
    PymHeaderText(const QString& text, const QColor& colour, double size, Qt::Alignment alignment,
                  QWidget* parent = nullptr);
};

// A text that acts as a link: a tap anywhere on it, or Enter or Space while it has the
// focus, emits tapped.
class PymPrimaryTextLink : public PymText
{
    Q_OBJECT
public:
    PymPrimaryTextLink(const QString& text, const QColor& colour, double size, Qt::Alignment alignment,
                       QWidget* parent = nullptr);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // with the keyboard, a frame around the text in its own colour
    void paintEvent(QPaintEvent* event) override;
};

// The font of a kit text: the application's family at `size` x `s` logical pixels.
[[nodiscard]] QFont kitFont(const QFont& base, double size, int weight, double s);

} // namespace pym_ui
