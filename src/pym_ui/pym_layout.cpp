/*
 * Builds the layout widgets of the kit: a box of fixed size, a screen's top bar, a list row, and a
 * scroller with thin scroll bars. The box, the bar and the row keep design lengths and turn them
 * into pixels in applyScale, which runs once at the end of construction and again at every show,
 * so a scale that changed while they were hidden is picked up. Taps come up from the icon buttons
 * or from the row's own mouse and key handlers and leave as signals. The scroller takes no part in
 * scaling; it watches its content to decide whether it must be a Tab stop itself.
 */
#include "pym_ui/pym_layout.h"

#include "pym_ui/focus_ring.h"
#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace pym_ui {

// An infinite width means "fill": the policy becomes Expanding and applyScale sets no fixed width.
// A given length is Fixed, an absent one Preferred, so the child's size hint decides. For example,
// height 20 without a width gives Preferred across and Fixed down.
PymSizedBox::PymSizedBox(std::optional<double> height, std::optional<double> width, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_height(height)
    , m_width(width)
{
    // The layout takes the child over, so the box becomes its parent and deletes it.
    if (child) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }
    const bool fillWidth = width && std::isinf(*width);
    setSizePolicy(fillWidth ? QSizePolicy::Expanding : (width ? QSizePolicy::Fixed : QSizePolicy::Preferred),
                  height ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    applyScale(scaleOf(this));
}

void PymSizedBox::applyScale(double s)
{
    // Only given lengths are fixed; fixing an infinite width would defeat the Expanding policy set
    // in the constructor.
    if (m_height)
        setFixedHeight(scaled(*m_height, s));
    if (m_width && !std::isinf(*m_width))
        setFixedWidth(scaled(*m_width, s));
}

void PymSizedBox::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QWidget::showEvent(event);
}

PymHeader::PymHeader(const HeaderOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setSpacing(0);
    // Without a left icon m_left stays null, and the code that uses it has to check for that.
    if (options.leftShown) {
        m_left = new PymIconButton(options.leftPicture, options.leftAccessibleName, palette::kPrimary,
                                   options.leftHeight, options.leftWidth, this);
        connect(m_left, &PymIconButton::tapped, this, &PymHeader::leftTapped);
        m_layout->addWidget(m_left);
    }
    if (options.titleShown) {
        m_title = new PymHeaderText(options.title, palette::kPrimary, 15, Qt::AlignCenter, this);
        // The title has the only stretch, so it takes all the width the icons leave and keeps the
        // right icon at the edge. Without a title an empty stretch does the same.
        m_layout->addWidget(m_title, 1);
    } else {
        m_layout->addStretch(1);
    }
    m_right = new PymIconButton(options.rightPicture, options.rightAccessibleName, palette::kPrimary,
                                options.rightHeight, options.rightWidth, this);
    connect(m_right, &PymIconButton::tapped, this, &PymHeader::rightTapped);
    m_layout->addWidget(m_right);
    // an icon becomes a control once someone listens to it (connectNotify)
    for (PymIconButton* icon : {m_left, m_right}) {
        if (icon) {
            icon->setFocusPolicy(Qt::NoFocus);
            icon->unsetCursor();
        }
    }
    applyScale(scaleOf(this));
}

// Qt calls this when something connects to a signal of the header, which is the moment an icon
// gains a purpose: it then becomes a Tab stop with a pointing hand. The constructor's own
// connections start at the icons' signals, so they do not count. With the left icon left out, a
// connection to leftTapped finds a null icon and changes nothing.
void PymHeader::connectNotify(const QMetaMethod& signal)
{
    PymIconButton* icon = nullptr;
    if (signal == QMetaMethod::fromSignal(&PymHeader::leftTapped))
        icon = m_left;
    else if (signal == QMetaMethod::fromSignal(&PymHeader::rightTapped))
        icon = m_right;
    if (icon) {
        icon->setFocusPolicy(Qt::StrongFocus);
        icon->setCursor(Qt::PointingHandCursor);
    }
    QWidget::connectNotify(signal);
}

void PymHeader::applyScale(double s)
{
    // The height and the side margins grow together: at a scale of 1.5 the bar is 90 high with
    // margins of 27.
    setFixedHeight(scaled(60, s));
    m_layout->setContentsMargins(scaled(18, s), 0, scaled(18, s), 0);
}

void PymHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_options.background);
}

void PymHeader::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QWidget::showEvent(event);
}

PymMenuItem::PymMenuItem(const MenuItemOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
{
    // The row is announced as one item, such as "Title, Subtitle", or as the title alone.
    setAccessibleName(options.subtitle.isEmpty() ? options.title : options.title + QStringLiteral(", ") + options.subtitle);
    auto* row = new QHBoxLayout(this);
    auto* leading = new PymSvgImage(options.leadingPicture, options.leadingColour, std::nullopt, std::nullopt, this);
    leading->setContentsMargins(2, 2, 2, 2);
    row->addWidget(leading);
    row->addSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->addWidget(new PymSecondaryText(options.title, palette::kFieldText, options.titleSize,
                                          Qt::AlignLeft | Qt::AlignVCenter, this));
    if (!options.subtitle.isEmpty())
        texts->addWidget(new PymSecondaryText(options.subtitle, palette::kMenuSubtitle, 11,
                                              Qt::AlignLeft | Qt::AlignVCenter, this));
    // the texts take the free space (they are aligned to the start), so that a subtitle wraps
    // only where the row ends, not at a guessed width
    row->addLayout(texts, 1);
    m_trailing = new PymIconButton(options.trailingPicture, options.title, options.trailingColour, std::nullopt,
                                   std::nullopt, this);
    row->addWidget(m_trailing);
    // Exactly one target emits tapped, either the icon or the row, so one click never reports
    // twice.
    if (options.trailingOnly) {
        connect(m_trailing, &PymIconButton::tapped, this, &PymMenuItem::tapped);
    } else {
        // the row is the one target: the icon passes its clicks through to it
        m_trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_trailing->setFocusPolicy(Qt::NoFocus);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    applyScale(scaleOf(this));
}

void PymMenuItem::applyScale(double s)
{
    // Kept for paintEvent, which derives the divider's thickness from it. At scale 1 the bottom
    // margin is 5 + 1 = 6 pixels.
    m_scale = s;
    // the gap of 5 x s and the divider below the row sit in the bottom margin
    layout()->setContentsMargins(scaled(24, s), 0, scaled(20, s), scaled(5, s) + 1);
}

// A double click arrives as press, release, double click, release. The first release emits tapped,
// and the second finds the flag set by mouseDoubleClickEvent, clears it and stops, so the pair
// counts once. A release outside the row is no tap either.
void PymMenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_secondOfDouble) {
        m_secondOfDouble = false;
        return;
    }
    if (!m_options.trailingOnly && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void PymMenuItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_secondOfDouble = true;
    event->accept();
}

// A held key would otherwise emit tapped again with each repeat. Keys the row does not use go on
// to the base class.
void PymMenuItem::keyPressEvent(QKeyEvent* event)
{
    if (!m_options.trailingOnly && !event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PymMenuItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_options.dividerShown) {
        // a hairline: under one device pixel a non-antialiased fill draws nothing at all
        const qreal thickness = std::max(0.3 * m_scale, 1.0);
        // The thickness stays at 1 until the scale passes about 3.3; at 4 it is 1.2. The line is
        // measured up from the bottom edge, inside the margin kept free for it.
        painter.fillRect(QRectF(0, height() - thickness, width(), thickness), palette::kMenuDivider);
    }
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()), palette::kPrimary);
    }
}

void PymMenuItem::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QWidget::showEvent(event);
}

// The style goes on the two bars and not on the area, since a style sheet set on the area would
// also reach its content. The minimum handle length keeps the handle easy to grab when the content
// is very long.
void useThinScrollBars(QAbstractScrollArea& area)
{
    const QString style = QStringLiteral(
        "QScrollBar:vertical { width: 6px; margin: 2px 0; background: transparent; border: none; }"
        " QScrollBar::handle:vertical { background: #B5B5B5; border-radius: 3px; min-height: 28px; }"
        " QScrollBar:horizontal { height: 6px; margin: 0 2px; background: transparent; border: none; }"
        " QScrollBar::handle:horizontal { background: #B5B5B5; border-radius: 3px; min-width: 28px; }"
        " QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        " QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    area.verticalScrollBar()->setStyleSheet(style);
    area.horizontalScrollBar()->setStyleSheet(style);
}

PymScrollArea::PymScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    useThinScrollBars(*this);
    addFocusRing(this, palette::kPrimary);
    // The range changes when the area or its content is resized, which can turn fitting content
    // into scrolling content and back.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateTabStop(); });
}

bool PymScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // the content's controls come and go with it (the area watches its content already)
    if (watched == widget()
        && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved
            || event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        updateTabStop();
    // The base class still gets each event, as it uses the content's resizing to update the scroll
    // bars.
    return QScrollArea::eventFilter(watched, event);
}

// Looks through all descendants of the content for one that Tab can reach. A policy of ClickFocus
// lacks the Tab bit and does not count. isVisibleTo asks whether the child would show if the
// content did, so the answer is right even before the area is on screen. A maximum of 0 means that
// everything fits and there is nothing to scroll.
void PymScrollArea::updateTabStop()
{
    bool controlInside = false;
    if (QWidget* content = widget()) {
        for (const QWidget* child : content->findChildren<QWidget*>())
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(content)) {
                controlInside = true;
                break;
            }
    }
    // a stop for Tab only: a click on the text leaves the keyboard where it is
    setFocusPolicy(verticalScrollBar()->maximum() > 0 && !controlInside ? Qt::TabFocus : Qt::NoFocus);
}

} // namespace pym_ui
