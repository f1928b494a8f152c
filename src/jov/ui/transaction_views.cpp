#include "jov/ui/transaction_views.h"

#include "jov/ui/plain_text_view.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSvgWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "jov/utils/debug_log.h"
#include "jov/utils/display_message_text.h"
#include "jov/utils/raw_message_format.h"
#include "jov/utils/transaction_json_parser.h"
#include "pym_ui/focus_ring.h"
#include "pym_ui/pym_buttons.h"
#include "qr_generator/qr_code_widget.h"

namespace jov {

namespace {

constexpr const char* kGrey = "#9E9E9E";

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every text of the server goes through here: shown as it stands, never as markup.
PlainTextView* plainLabel(const QString& text, double pointSize, QWidget* parent,
                          Qt::Alignment alignment = Qt::AlignLeft, int weight = QFont::Normal)
{
    QFont font = parent ? parent->font() : QFont();
    font.setPointSizeF(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return new PlainTextView(text, font, alignment, parent);
}

QColor rowColour(uint32_t argb)
{
    // transparent, or a value of 0, is shown grey
    if (argb == 0 || (argb >> 24) == 0)
        return QColor(kGrey);
    return QColor::fromRgba(argb);
}

// The kit's primary button, filled or drawn as an outline (white with a border in the
// primary colour); `tapped` carries the tap after the kit's guard.
QAbstractButton* kitButton(const QString& text, bool filled, double pointSize, QWidget* parent)
{
    pym_ui::PrimaryButtonOptions options;
    options.buttonTextSize = pointSize;
    options.buttonWidth = pym_ui::kFill;
    if (!filled) {
        options.activeButtonColor = pym_ui::palette::kWhite;
        options.activeButtonTextColor = pym_ui::palette::kPrimary;
        options.borderColor = pym_ui::palette::kPrimary;
    }
    return new pym_ui::PymPrimaryButton(text, options, parent);
}

void onTap(QAbstractButton* button, QObject* context, std::function<void()> action)
{
    if (auto* primary = qobject_cast<pym_ui::PymPrimaryButton*>(button))
        QObject::connect(primary, &pym_ui::PymPrimaryButton::tapped, context, std::move(action));
}

QWidget* svgIcon(const QByteArray& svg, int edge, QWidget* parent)
{
    auto* icon = new QSvgWidget(parent);
    icon->load(svg);
    icon->setFixedSize(edge, edge);
    return icon;
}

// A box with rounded corners, painted directly: cheaper than a style sheet, whose rules
// are looked up again for every widget below it on every paint.
class RoundedBox : public QWidget
{
public:
    RoundedBox(QColor border, QWidget* parent) : QWidget(parent), m_border(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A cosmetic pen takes the raster engine's line path; a 1-pixel pen that is not
        // cosmetic is turned into a filled outline first, which costs more than the texts.
        QPen pen(m_border, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QColor m_border;
};

class Divider : public QWidget
{
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xE0, 0xE0, 0xE0)); }
};

// The white ground of a sheet or dialog; a sheet rounds its top corners only.
void paintGround(QWidget* widget, double radius, bool topOnly)
{
    QPainter painter(widget);
    const QRect area = widget->rect();
    const int corner = static_cast<int>(std::ceil(radius));
    // Only the bands with the rounded corners are drawn smoothed; the rest is a plain
    // fill, much cheaper than smoothing the whole area.
    const int bottomBand = topOnly ? 0 : corner;
    painter.fillRect(area.adjusted(0, corner, 0, -bottomBand), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    QRectF rounded(area);
    if (topOnly)
        rounded.adjust(0, 0, 0, radius); // the bottom corners fall outside
    painter.setClipRect(QRect(area.left(), area.top(), area.width(), corner));
    painter.drawRoundedRect(rounded, radius, radius);
    if (bottomBand > 0) {
        painter.setClipRect(QRect(area.left(), area.bottom() - corner + 1, area.width(), corner));
        painter.drawRoundedRect(rounded, radius, radius);
    }
}

// The plain transaction text: bold where the server marked it, line breaks where it
// asked for them, every other character as it stands.
bool isOutcome(const JovState& state)
{
    return std::holds_alternative<TransactionApproved>(state) || std::holds_alternative<TransactionFailed>(state) ||
           std::holds_alternative<TransactionTimeout>(state) || std::holds_alternative<TransactionConnectionLost>(state) ||
           std::holds_alternative<TransactionOutcomeUnknown>(state);
}

bool isEnter(const QKeyEvent* event)
{
    return !event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

// The keys both transaction panels answer when no control below took them: Enter runs the
// main action, Escape the close action. Each action runs from a copy, since it may end the
// panel. Returns whether the key was used.
bool answerPanelKey(const QKeyEvent* event, const std::function<void()>& onEnter,
                    const std::function<void()>& onEscape)
{
    if (isEnter(event) && onEnter) {
        const std::function<void()> action = onEnter;
        action();
        return true;
    }
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && onEscape) {
        const std::function<void()> action = onEscape;
        action();
        return true;
    }
    return false;
}

// The remaining seconds and their label, one blank between.
QString secondsText(int remaining, const QString& label)
{
    return QString::number(remaining) + QLatin1Char(' ') + label;
}

QWidget* plainTransactionText(const std::string& text, QWidget* parent)
{
    auto* view = new QTextEdit(parent);
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    view->setAccessibleName(QStringLiteral("Transaction"));
    QTextCursor cursor(view->document());
    for (const RawSegment& segment : formatRawMessage(text)) {
        QTextCharFormat format;
        format.setFontPointSize(12);
        format.setFontWeight(segment.bold ? QFont::Bold : QFont::Normal);
        cursor.insertText(fromUtf8(segment.text), format);
    }
    // The reader starts at the beginning (where the amount usually is), not where the
    // insertion left the cursor.
    view->moveCursor(QTextCursor::Start);
    view->setFixedHeight(120);
    view->setStyleSheet(QStringLiteral("QTextEdit{background:#E8EEEC;border:none;border-radius:8px;padding:6px}"));
    pym_ui::addFocusRing(view); // a long text scrolls by keys: it shows when it has them
    return view;
}

// The rows of the current transaction (header, subtitle and one entry per row), as
// the parser answers them for the format it read last.
QWidget* parsedRows(const TransactionJsonParser& parser, double headerSize, double keyDefault, double valueDefault,
                    QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    const std::string header = parser.getHeaderString();
    const std::string subtitle = parser.getSubTitleString();
    layout->addWidget(plainLabel(fromUtf8(header), headerSize, box, Qt::AlignCenter, QFont::Medium));
    // The new format repeats its page header as the subtitle: said once is enough.
    if (subtitle != header)
        layout->addWidget(plainLabel(fromUtf8(subtitle), 12, box, Qt::AlignCenter));
    for (int row = 0; row < parser.rowCount(); ++row) {
        layout->addWidget(new Divider(box));
        const double size = parser.getFontSize(row);
        const QColor colour = rowColour(parser.getFontColour(row));
        auto* key = plainLabel(fromUtf8(parser.getKeyTextFromFinalArray(row)), size > 0 ? size : keyDefault, box);
        auto* value =
            plainLabel(fromUtf8(parser.getValueTextFromFinalArray(row)), size > 0 ? size : valueDefault, box);
        for (PlainTextView* label : {key, value}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
        layout->addWidget(key);
        layout->addWidget(value);
    }
    layout->addStretch();
    return box;
}

// A vertical scroller that gives its content the viewport's width and the height the
// content needs at that width. Cheaper than a resizable scroll area, which lays the
// wrapped texts out again for every width it tries.
class VerticalScroller : public QScrollArea
{
public:
    explicit VerticalScroller(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The panel paints the ground once; a second and third fill of the same area
        // would cost more than all the texts.
        viewport()->setAutoFillBackground(false);
        // Where it is a Tab stop (the details), arrows and page keys scroll it: it shows so.
        pym_ui::addFocusRing(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        m_sized = true;
        fit();
    }
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            fit();
        return QScrollArea::viewportEvent(event);
    }

private:
    void fit()
    {
        QWidget* content = widget();
        // Before the scroller has its size, laying the texts out for a made-up width
        // would be thrown away.
        if (!content || m_fitting || !m_sized)
            return;
        m_fitting = true;
        const auto heightAt = [content](int width) {
            return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        };
        // The scroll bar is decided here and at once: the scroll area's own decision comes
        // in a queued call, after the first paint has drawn a bar that is not needed.
        const bool needed = heightAt(viewport()->width()) > viewport()->height();
        const auto policy = needed ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
        const int width = viewport()->width();
        content->resize(width, std::max(heightAt(width), viewport()->height()));
        m_fitting = false;
    }

    bool m_fitting = false;
    bool m_sized = false;
};

QScrollArea* scrolling(QWidget* parent, const std::function<QWidget*(QWidget* viewport)>& build)
{
    auto* area = new VerticalScroller(parent);
    QWidget* content = build(area->viewport());
    area->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    return area;
}

} // namespace

double sizeScaleFactor(const QWidget* widget)
{
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const double height = screen ? screen->geometry().height() : 1000.0;
    const double quotient = height / 1000.0;
    return quotient + (quotient >= 0.7 ? 0.25 : 0.3);
}

TransactionPanel::TransactionPanel(const Inputs& inputs, const JovState& state, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TransactionPanel"));
    // A modal bottom sheet takes up to 9/16 of the screen; the content scrolls inside.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setMinimumHeight(screen->availableGeometry().height() * 9 / 16);
    auto* layout = new QVBoxLayout(this);
    QWidget* item = nullptr;
    const TransactionStatusContent* result = nullptr;
    if (std::holds_alternative<TransactionApproved>(state))
        result = &inputs.success;
    else if (std::holds_alternative<TransactionFailed>(state))
        result = &inputs.failure;
    else if (std::holds_alternative<TransactionTimeout>(state))
        result = &inputs.timeout;
    else if (std::holds_alternative<TransactionConnectionLost>(state))
        result = &inputs.connectionLost;
    else if (std::holds_alternative<TransactionOutcomeUnknown>(state))
        result = &inputs.unknown;
    if (const auto* received = std::get_if<TransactionReceived>(&state)) {
        item = buildDetails(inputs, *received);
    } else if (result) {
        auto* page = new TransactionStatusPage(*result, inputs.holder, this);
        m_onEnter = [page] { page->confirm(); };
        m_onEscape = m_onEnter;
        item = page;
    } else if (const auto* message = std::get_if<DisplayMessageReceived>(&state)) {
        JovBloc* holder = &inputs.holder;
        const std::function<void()> onClose = inputs.success.onClose;
        auto* view = new DisplayMessageView(message->model, inputs.screen, inputs.clock, [holder, onClose] {
            holder->add(TransactionCompleted{});
            if (onClose)
                onClose();
        }, this);
        m_onEscape = [view] { view->finish(); };
        item = view;
    }
    // The details scroll their rows inside; the other items scroll as a whole.
    if (item && std::holds_alternative<TransactionReceived>(state))
        layout->addWidget(item);
    else if (item) {
        QScrollArea* area = scrolling(this, [item](QWidget* viewport) {
            item->setParent(viewport);
            return item;
        });
        // Tab goes between the item's buttons: the scroller would be a stop that shows nothing
        area->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(area);
    }
}

void TransactionPanel::paintEvent(QPaintEvent*)
{
    paintGround(this, 12, true);
}

void TransactionPanel::handleEscape()
{
    // A copy: closing may end this panel.
    if (const std::function<void()> action = m_onEscape)
        action();
}

void TransactionPanel::keyPressEvent(QKeyEvent* event)
{
    // Reached when no control below took the key (the focus on the scroller, say).
    if (!answerPanelKey(event, m_onEnter, m_onEscape))
        QWidget::keyPressEvent(event);
}

QWidget* TransactionPanel::buildDetails(const Inputs& inputs, const TransactionReceived& state)
{
    auto* details = new QWidget(this);
    auto* layout = new QVBoxLayout(details);
    layout->addWidget(plainLabel(inputs.screen.title, 18, details, Qt::AlignCenter, QFont::Medium));
    if (state.isParsed) {
        auto* box = new RoundedBox(QColor(0xD0, 0xD0, 0xD0), details);
        box->setObjectName(QStringLiteral("TokenBody"));
        auto* boxLayout = new QVBoxLayout(box);
        TransactionJsonParser& parser = inputs.parser;
        boxLayout->addWidget(
            scrolling(box, [&parser](QWidget* viewport) { return parsedRows(parser, 12, 10, 14, viewport); }));
        layout->addWidget(box, 1);
    } else {
        layout->addWidget(plainTransactionText(state.model.text, details));
        layout->addStretch(1);
    }

    auto* timerRow = new QHBoxLayout;
    timerRow->addStretch();
    timerRow->addWidget(svgIcon(inputs.screen.timerIcon, 20, details), 0, Qt::AlignVCenter);
    auto* seconds = plainLabel({}, 15, details);
    seconds->setWordWrap(false);
    timerRow->addWidget(seconds, 0, Qt::AlignVCenter);
    timerRow->addStretch();
    layout->addLayout(timerRow);

    auto* countdown = new CustomCountdown(inputs.clock, state.timeout, details);
    const QString label = inputs.screen.secondsLabel;
    const auto showSeconds = [seconds, label](int remaining) { seconds->setText(secondsText(remaining, label)); };
    // Once answered the seconds mean nothing: the bank's answer is awaited.
    const QString waiting = inputs.screen.waitingText;
    const auto showWaiting = [seconds, waiting] {
        if (!waiting.isEmpty())
            seconds->setText(waiting);
    };
    showSeconds(std::max(state.timeout, 0));
    connect(countdown, &CustomCountdown::changed, seconds, showSeconds);

    auto* buttons = new QHBoxLayout;
    auto* decline = kitButton(inputs.screen.declineText, false, 13, details);
    auto* accept = kitButton(inputs.screen.acceptText, true, 13, details);
    buttons->addWidget(decline, 1);
    buttons->addWidget(accept, 1);
    layout->addLayout(buttons);
    JovBloc* holder = &inputs.holder;
    // One answer: after a tap both buttons stay off until the next state replaces the sheet.
    const auto answer = [countdown, decline, accept, holder, showWaiting](JovEvent event) {
        countdown->stop();
        decline->setEnabled(false);
        accept->setEnabled(false);
        showWaiting();
        holder->add(std::move(event));
    };
    onTap(decline, details, [answer] { answer(DeclineTransaction{}); });
    onTap(accept, details, [answer] { answer(AcceptTransaction{}); });
    if (state.answered) {
        decline->setEnabled(false);
        accept->setEnabled(false);
        showWaiting();
    } else {
        countdown->start();
    }
    return details;
}

TransactionStatusPage::TransactionStatusPage(const TransactionStatusContent& content, JovBloc& holder,
                                             QWidget* parent)
    : QWidget(parent)
    , m_holder(&holder)
    , m_onClose(content.onClose)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(svgIcon(content.icon, 70, this), 0, Qt::AlignHCenter);
    if (content.title)
        layout->addWidget(plainLabel(*content.title, 16, this, Qt::AlignCenter, QFont::DemiBold));
    layout->addWidget(plainLabel(content.statusText, 14, this, Qt::AlignCenter));
    layout->addSpacing(12);
    pym_ui::PrimaryButtonOptions options;
    options.buttonTextSize = 15;
    options.buttonWidth = pym_ui::kFill;
    options.autofocus = true; // Enter answers it at once
    m_button = new pym_ui::PymPrimaryButton(content.buttonText, options, this);
    layout->addWidget(m_button);
    layout->addStretch(1);
    onTap(m_button, this, [this] { confirm(); });
}

void TransactionStatusPage::confirm()
{
    if (m_closed)
        return;
    m_closed = true;
    m_button->setEnabled(false);
    if (m_holder)
        m_holder->add(TransactionCompleted{});
    // A copy: it closes the sheet that holds this page.
    if (const std::function<void()> onClose = m_onClose)
        onClose();
}

DisplayMessageView::DisplayMessageView(const DisplayMessageModel& model, const TransactionScreenContent& screen,
                                       bloc::Clock& clock, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
    , m_onDone(std::move(onDone))
{
    const DisplayMessageFields fields = DisplayMessageFields::read(model.text);
    const double scale = sizeScaleFactor(parent);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(fromUtf8(fields.title.value_or("")), 18, this, Qt::AlignCenter, QFont::Medium));
    const std::string nonce = fields.nonce.value_or("");
    auto* qr = new qr_generator::QRCodeWidget(nonce, static_cast<int>(140 * scale), this);
    qr->setObjectName(QStringLiteral("NonceQrCode"));
    layout->addWidget(qr, 0, Qt::AlignHCenter);
    auto* nonceLabel = plainLabel(fromUtf8(nonce), 18, this, Qt::AlignCenter, QFont::Black);
    nonceLabel->setObjectName(QStringLiteral("NonceText"));
    layout->addWidget(nonceLabel);
    layout->addWidget(plainLabel(fromUtf8(fields.instruction.value_or("")), 14, this, Qt::AlignCenter));

    // A message without a readable time-out stays until the user closes it.
    if (fields.timeout) {
        const int seconds = static_cast<int>(std::clamp<int64_t>(*fields.timeout, INT32_MIN, INT32_MAX));
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(svgIcon(screen.timerIcon, 20, this), 0, Qt::AlignVCenter);
        auto* label = plainLabel({}, 15, this);
        label->setWordWrap(false);
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addStretch();
        layout->addLayout(row);
        const QString suffix = screen.secondsLabel;
        const auto show = [label, suffix](int remaining) { label->setText(secondsText(remaining, suffix)); };
        show(std::max(seconds, 0));
        m_countdown = new CustomCountdown(clock, seconds, this);
        connect(m_countdown, &CustomCountdown::changed, label, show);
        connect(m_countdown, &CustomCountdown::ended, this, &DisplayMessageView::finish);
    }
    // the message's one answer: it has the keyboard when the message opens, so Enter closes it
    pym_ui::PrimaryButtonOptions closeOptions;
    closeOptions.buttonTextSize = 15;
    closeOptions.autofocus = true;
    auto* close = new pym_ui::PymPrimaryButton(screen.closeText, closeOptions, this);
    close->setFixedWidth(static_cast<int>(150 * scale));
    layout->addWidget(close, 0, Qt::AlignHCenter);
    onTap(close, this, [this] { finish(); });
    layout->addStretch();
    if (m_countdown)
        QMetaObject::invokeMethod(m_countdown, &CustomCountdown::start, Qt::QueuedConnection);
}

void DisplayMessageView::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_countdown)
        m_countdown->stop();
    // A copy: what it starts (the transaction it covered shown again) closes this view.
    const std::function<void()> done = m_onDone;
    if (done)
        done();
}

TransactionTokenPanel::TransactionTokenPanel(const Inputs& inputs, const JovState& state, std::optional<int> timeout,
                                             QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_countdown(new CustomCountdown(inputs.clock, timeout.value_or(0), this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("TransactionTokenPanel"));
    // An outcome's popup is an alert box of its own height; the transaction and the
    // display message get room to scroll.
    if (!isOutcome(state))
        setMinimumHeight(static_cast<int>(360 * sizeScaleFactor(nullptr)));
    m_displayMessage = std::holds_alternative<DisplayMessageReceived>(state);
    if (const auto* received = std::get_if<TransactionReceived>(&state)) {
        m_transactionText = received->model.text;
        m_answered = received->answered;
    }
    if (timeout) {
        m_timerLabel = plainLabel({}, 14, this, Qt::AlignCenter);
        m_layout->addWidget(m_timerLabel);
        const auto show = [this](int remaining) {
            m_timerLabel->setText(m_inputs.content.timerPrefix + QLatin1Char(' ') + QString::number(remaining) +
                                  QLatin1Char(' ') + m_inputs.content.timerSuffix);
        };
        show(std::max(*timeout, 0));
        connect(m_countdown, &CustomCountdown::changed, this, show);
        JovBloc* holder = &inputs.holder;
        connect(m_countdown, &CustomCountdown::ended, this, [holder] { holder->add(EmitTimeout{}); });
    }
    bloc::listen(inputs.holder, this, [this](const JovStateBox& box) { render(box.value); });
    render(state);
    // Only a transaction still to be answered has a countdown here; an outcome or a
    // display message has none of the panel's own (a 0 would end at once and report a
    // time-out). Started once the panel is up, unless an answer went out meanwhile.
    if (timeout && !m_answered) {
        QMetaObject::invokeMethod(this, [this] {
            if (!m_answered)
                m_countdown->start();
        }, Qt::QueuedConnection);
    }
}

QSize TransactionTokenPanel::sizeHint() const
{
    return {static_cast<int>(420 * sizeScaleFactor(nullptr)), std::max(minimumHeight(), QWidget::sizeHint().height())};
}

void TransactionTokenPanel::paintEvent(QPaintEvent*)
{
    paintGround(this, 8, false);
}

void TransactionTokenPanel::handleEscape()
{
    // A copy: closing ends this panel.
    if (const std::function<void()> action = m_onEscape)
        action();
}

void TransactionTokenPanel::keyPressEvent(QKeyEvent* event)
{
    if (!answerPanelKey(event, m_onEnter, m_onEscape))
        QWidget::keyPressEvent(event);
}

void TransactionTokenPanel::render(const JovState& state)
{
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    m_onEnter = nullptr;
    m_onEscape = nullptr;
    if (std::holds_alternative<TransactionApproved>(state))
        return showPopup(Popup::success);
    if (std::holds_alternative<TransactionFailed>(state))
        return showPopup(Popup::declined);
    if (std::holds_alternative<TransactionTimeout>(state))
        return showPopup(Popup::timeout);
    if (std::holds_alternative<TransactionConnectionLost>(state))
        return showPopup(Popup::connectionLost);
    if (std::holds_alternative<TransactionOutcomeUnknown>(state))
        return showPopup(Popup::unknown);
    if (std::holds_alternative<TransactionResponseLoading>(state))
        m_answered = true;
    if (m_answered)
        showWaiting();

    m_body = new QWidget(this);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const auto* message = std::get_if<DisplayMessageReceived>(&state)) {
        JovBloc* holder = &m_inputs.holder;
        const auto close = m_inputs.closeDialog;
        auto* view = new DisplayMessageView(message->model, m_inputs.screen, m_inputs.clock, [close, holder] {
            if (close)
                close();
            holder->add(TransactionCompleted{});
        }, m_body);
        m_onEscape = [view] { view->finish(); };
        layout->addWidget(view);
    } else if (!m_displayMessage) {
        layout->addWidget(scrolling(m_body, [this](QWidget* viewport) { return buildTransaction(viewport); }), 1);
        layout->addWidget(buildButtons(std::holds_alternative<TransactionReceived>(state) && !m_answered));
    } else {
        return; // a display message's panel has nothing more to show
    }
    m_layout->addWidget(m_body, 1);
}

void TransactionTokenPanel::showWaiting()
{
    m_countdown->stop();
    if (m_timerLabel && !m_inputs.content.waitingText.isEmpty())
        m_timerLabel->setText(m_inputs.content.waitingText);
}

void TransactionTokenPanel::showPopup(Popup popup)
{
    m_countdown->stop();
    if (m_timerLabel)
        m_timerLabel->hide();
    const auto& c = m_inputs.content;
    // Chosen by the outcome itself: two outcomes may well share a title text.
    QString title;
    QString message;
    switch (popup) {
    case Popup::success:
        title = c.successTitle;
        message = c.successMessage;
        break;
    case Popup::declined:
        title = c.declinedTitle;
        message = c.declinedMessage;
        break;
    case Popup::timeout:
        title = c.timeoutTitle;
        message = c.timeoutMessage;
        break;
    case Popup::connectionLost:
        title = c.connectionLostTitle;
        message = c.connectionLostMessage;
        break;
    case Popup::unknown:
        title = c.unknownTitle;
        message = c.unknownMessage;
        break;
    }

    m_body = new QWidget(this);
    auto* layout = new QVBoxLayout(m_body);
    layout->addWidget(plainLabel(title, 16, m_body, Qt::AlignLeft, QFont::DemiBold));
    layout->addWidget(plainLabel(message, 14, m_body));
    layout->addStretch();
    // The popup opens with the keyboard on its button; the style draws its focus frame only
    // after a Tab, so the button shows the keyboard itself with the kit's ring.
    auto* ok = new pym_ui::PymFlatButton(c.popupButtonText, pym_ui::palette::kPrimary, m_body);
    ok->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 8px 16px;"
                                     " background: transparent; }")
                          .arg(pym_ui::palette::kPrimary.name()));
    layout->addWidget(ok, 0, Qt::AlignRight);
    QPointer<JovBloc> holder(&m_inputs.holder);
    const auto close = m_inputs.closeDialog;
    connect(ok, &QPushButton::clicked, m_body, [close, holder, ok] {
        ok->setEnabled(false);
        if (close)
            close();
        if (!holder || holder->isClosed()) {
            debugLog("State error on JovBloc, could not add event \"TransactionCompleted\"");
            return;
        }
        holder->add(TransactionCompleted{});
    });
    // Enter and Escape press the one button, once.
    QPointer<QPushButton> button(ok);
    m_onEnter = [button] {
        if (button && button->isEnabled())
            button->click();
    };
    m_onEscape = m_onEnter;
    m_layout->addWidget(m_body, 1);
}

QWidget* TransactionTokenPanel::buildTransaction(QWidget* parent)
{
    auto* box = new RoundedBox(QColor(0xD0, 0xD0, 0xD0), parent);
    box->setObjectName(QStringLiteral("TokenTransaction"));
    auto* layout = new QVBoxLayout(box);
    // The current transaction in whatever format it came: never a model left from an
    // earlier one.
    if (m_inputs.parser.format() == Status::plainText) {
        layout->addWidget(plainTransactionText(m_transactionText, box));
        layout->addStretch(1);
    } else {
        layout->addWidget(parsedRows(m_inputs.parser, 16, 12, 14, box));
    }
    return box;
}

QWidget* TransactionTokenPanel::buildButtons(bool enabled)
{
    auto* row = new QWidget(m_body);
    auto* layout = new QHBoxLayout(row);
    // Equal halves of the panel, so neither text is cut however narrow the window is.
    auto* decline = kitButton(m_inputs.content.declineText, false, 14, row);
    auto* accept = kitButton(m_inputs.content.acceptText, true, 14, row);
    decline->setEnabled(enabled);
    accept->setEnabled(enabled);
    layout->addWidget(decline, 1);
    layout->addWidget(accept, 1);
    JovBloc* holder = &m_inputs.holder;
    const auto answer = [holder, decline, accept](JovEvent event) {
        decline->setEnabled(false);
        accept->setEnabled(false);
        holder->add(std::move(event));
    };
    onTap(decline, row, [answer] { answer(DeclineTransaction{}); });
    onTap(accept, row, [answer] { answer(AcceptTransaction{}); });
    return row;
}

} // namespace jov
