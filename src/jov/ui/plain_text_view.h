#pragma once

#include <QTextLayout>
#include <QWidget>

namespace jov {

// A text shown exactly as it stands (never read as markup), wrapped at the widget's
// width or kept on one line and cut at the edge. Unlike a word-wrapped label it shapes
// its text once and keeps the line layout of the last width asked for, so a layout pass
// that asks for the height at a few widths, and the paint after it, do not shape the
// same text again and again. Its colour is the palette's window text.
class PlainTextView : public QWidget
{
    Q_OBJECT

public:
    PlainTextView(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setText(const QString& text);
    // Off: one line, cut at the edge.
    void setWordWrap(bool wrap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the lines out for the width (unless they already are) and answers their height.
    int layoutLines(qreal width) const;
    void reset();

    QString m_text;
    Qt::Alignment m_alignment;
    bool m_wrap = true;
    mutable QTextLayout m_layout;
    mutable qreal m_laidOutWidth = -1;
    mutable int m_laidOutHeight = 0;
    mutable int m_naturalWidth = -1;
    mutable int m_naturalHeight = 0; // every paragraph on one line
};

} // namespace jov
