#include "app/features/welcome/welcome_page.h"

#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace welcome {

namespace {

constexpr double kBandDivisor = 2.05;

QString span(const QString& text, const QColor& colour, int weight)
{
    return QStringLiteral("<span style=\"color:%1; font-weight:%2;\">%3</span>")
        .arg(colour.name())
        .arg(weight)
        .arg(text.toHtmlEscaped());
}

QString link(const QString& target, const QString& text, const QColor& colour)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; font-weight:600; text-decoration:none;\">%3</a>")
        .arg(target, colour.name(), text.toHtmlEscaped());
}

// The label's style, but a link the keyboard chose is not framed by the style's thin dotted box:
// the kit's ring shows it instead (LinkRing).
class NoDottedLinkFrame final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        if (hint == SH_TextControl_FocusIndicatorTextCharFormat) {
            if (auto* format = qstyleoption_cast<QStyleHintReturnVariant*>(answer))
                format->variant = QTextCharFormat(); // no outline
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// The places of the characters [start, end) of a laid-out document: one box per line they
// take, each as high as its line, in the document's coordinates.
QList<QRectF> rangeBoxes(const QTextDocument& document, int start, int end)
{
    QList<QRectF> boxes;
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int from = std::max(start, block.position() + line.textStart());
            const int to = std::min(end, block.position() + line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const qreal left = line.cursorToX(from - block.position());
            const qreal right = line.cursorToX(to - block.position());
            boxes.append(QRectF(std::min(left, right), line.y(), std::abs(right - left), line.height())
                             .translated(layout->position()));
        }
    }
    return boxes;
}

// The kit's ring around the link of a LinkText that has the keyboard, one for each line the
// link takes. It lies over the text and a margin around it (a link at the text's edge keeps
// its whole ring) and takes no clicks.
class LinkRing final : public QWidget
{
public:
    static constexpr int kMargin = 8;
    // around a line of the link: a little way out from its letters (the ring is drawn 3 in)
    static constexpr qreal kOutX = 5;
    static constexpr qreal kOutY = 3;

    LinkRing(QLabel& text, QColor colour, QWidget* parent) : QWidget(parent), m_text(text), m_colour(std::move(colour))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void follow()
    {
        setGeometry(m_text.geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin));
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // the label selects the link the keyboard is on; its layout is the label's own document,
        // laid out from the top left of its contents (the label is aligned to the top, without
        // margin or indent)
        const QString link = m_text.selectedText();
        const int start = m_text.selectionStart();
        const auto* document = m_text.findChild<QTextDocument*>();
        if (!m_text.hasFocus() || link.isEmpty() || start < 0 || !document)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF origin = QPointF(m_text.contentsRect().topLeft()) + QPointF(kMargin, kMargin);
        for (const QRectF& box : rangeBoxes(*document, start, start + static_cast<int>(link.size()))) {
            // on whole pixels, as the kit's controls draw it, crisp
            const QRect around = box.translated(origin).adjusted(-kOutX, -kOutY, kOutX, kOutY).toRect();
            pym_ui::paintFocusRing(painter, QRectF(around), m_colour);
        }
    }

private:
    QLabel& m_text;
    QColor m_colour;
};

// A text with links that Tab walks link by link. A plain label takes the keyboard with no
// link chosen, so nothing shows where the keyboard is and Enter finds no link: coming in
// by Tab (or Shift+Tab) chooses the first (last) link, which the kit's ring shows.
class LinkText final : public QLabel
{
public:
    LinkText(const QColor& ring, QWidget* parent) : QLabel(parent), m_ring(new LinkRing(*this, ring, parent))
    {
        auto* style = new NoDottedLinkFrame(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(this);
        setStyle(style);
        setAlignment(Qt::AlignLeft | Qt::AlignTop); // where LinkRing finds the lines
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLabel::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason)
            QLabel::focusNextPrevChild(true);
        else if (event->reason() == Qt::BacktabFocusReason)
            QLabel::focusNextPrevChild(false);
        m_ring->follow();
        m_ring->show();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        m_ring->hide();
        QLabel::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (m_ring->isVisible())
            m_ring->update(); // the chosen link may have moved (Tab, a click)
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        m_ring->follow();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QLabel::moveEvent(event);
        m_ring->follow();
    }

private:
    LinkRing* m_ring;
};

} // namespace

WelcomePage::WelcomePage(const WelcomePageConfig& config, QWidget* parent)
    : QWidget(parent)
    , m_config(config)
    , m_band(new QWidget(this))
    , m_column(new QVBoxLayout)
    , m_text(new LinkText(config.primary, this))
{
    setAccessibleName(config.welcome);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bandLayout = new QVBoxLayout(m_band);
    bandLayout->addWidget(new pym_ui::PymSvgImage(config.splashImage, config.primary, 100, 120, m_band), 0,
                          Qt::AlignCenter);
    m_band->setAutoFillBackground(true);
    QPalette bandPalette = m_band->palette();
    bandPalette.setColor(QPalette::Window, config.primaryLight);
    m_band->setPalette(bandPalette);
    page->addWidget(m_band);

    m_column->setSpacing(0);
    auto* title = new pym_ui::PymPrimaryText(
        config.welcome, pym_ui::TextStyle{Qt::black, 16, 500, Qt::AlignLeft | Qt::AlignVCenter, true}, this);
    title->setAccessibleName(config.welcome);
    m_column->addWidget(title);
    m_gaps.append(new QWidget(this));
    m_column->addWidget(m_gaps.back());

    // our own catalogue texts, escaped, with two links; nothing from outside is shown here
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_text->setFocusPolicy(Qt::StrongFocus);
    // the pieces keep blanks at their ends so that they join; where two meet, the drawn text
    // shows one blank, and so does the name
    m_text->setAccessibleName(
        (config.terms[0] + config.terms[1] + config.terms[2] + config.terms[3] + config.terms[4] + QStringLiteral("."))
            .simplified());
    connect(m_text, &QLabel::linkActivated, this, &WelcomePage::activateLink);
    m_column->addWidget(m_text);
    m_gaps.append(new QWidget(this));
    m_column->addWidget(m_gaps.back());

    pym_ui::PrimaryButtonOptions options;
    options.autofocus = true;
    options.activeButtonColor = config.activeButton;
    options.activeButtonTextColor = config.activeButtonText;
    options.buttonWidth = pym_ui::kFill;
    m_button = new pym_ui::PymPrimaryButton(config.getStarted, options, this);
    connect(m_button, &pym_ui::PymPrimaryButton::tapped, this, &WelcomePage::getStartedTapped);
    m_column->addWidget(m_button);
    m_column->addStretch(1);
    page->addLayout(m_column, 1);

    // tab order follows the screen: the links of the text, then the button
    setTabOrder(m_text, m_button);
    applyScale(pym_ui::scaleOf(this));
}

void WelcomePage::keyPressEvent(QKeyEvent* event)
{
    // Enter that no control took (a chosen link takes its own) presses the main button
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        m_button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WelcomePage::activateLink(const QString& target)
{
    if (target == QLatin1String("privacy"))
        emit privacyTapped();
    else if (target == QLatin1String("terms"))
        emit termsTapped();
}

void WelcomePage::applyScale(double s)
{
    m_column->setContentsMargins(pym_ui::PymEdgeInsets::all(20, s));
    m_gaps[0]->setFixedHeight(pym_ui::scaled(20, s));
    m_gaps[1]->setFixedHeight(pym_ui::scaled(60, s));
    m_band->setFixedHeight(static_cast<int>(window()->height() / kBandDivisor));
    updateText(s);
}

void WelcomePage::updateText(double s)
{
    m_text->setFont(pym_ui::kitFont(font(), 13, 400, s));
    const QColor plain = m_config.deviceScreenBlack;
    const QColor linkColour = m_config.primary;
    m_text->setText(span(m_config.terms[0], plain, 400) + link(QStringLiteral("privacy"), m_config.terms[1], linkColour) +
                    span(m_config.terms[2], plain, 400) + link(QStringLiteral("terms"), m_config.terms[3], linkColour) +
                    span(m_config.terms[4], plain, 400) + span(QStringLiteral("."), plain, 400));
}

void WelcomePage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void WelcomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_band->setFixedHeight(static_cast<int>(window()->height() / kBandDivisor));
}

void WelcomePage::showEvent(QShowEvent* event)
{
    applyScale(pym_ui::scaleOf(this));
    QWidget::showEvent(event);
}

} // namespace welcome
