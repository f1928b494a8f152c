#include "tarsel/tarsel_page.h"

#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_circular_progress.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_secure_text_field.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"
#include "tarsel/page_rules.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace tarsel {
namespace {

using pym_ui::PrimaryButtonOptions;
using pym_ui::TextStyle;

// The free-text fields' limits, so that a pasted flood never reaches the bank's pages: user
// names (contract numbers, e-mail addresses) stay well below 128, confirmation codes are short.
constexpr int kUsernameMaxLength = 128;
constexpr int kConfirmationCodeMaxLength = 64;

void disableAllBut(QWidget* root, const QWidget* keep); // below

QColor colour(Argb argb)
{
    return QColor::fromRgba(argb);
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

pym_ui::PymText* label(const std::string& value, Argb argb, double size, int weight = 500,
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, int maxLines = 0)
{
    TextStyle style;
    style.maxLines = maxLines;
    style.colour = colour(argb);
    style.size = size;
    style.weight = weight;
    style.alignment = alignment;
    return new pym_ui::PymText(text(value), style);
}

// A flow page: a column with 16 of space around it on the page's colour. Its margins and
// the fixed heights it is told of are design lengths times the window's size scale
// factor, applied when it is shown and again whenever the window's height changes.
class ScaledPage : public QWidget, public pym_ui::Scalable
{
public:
    explicit ScaledPage(Argb argb) : column(new QVBoxLayout(this))
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, argb == 0 ? QColor(Qt::white) : colour(argb));
        setPalette(palette);
        column->setContentsMargins(16, 16, 16, 16);
    }

    // A rule run with s now and at every change of s.
    void onScale(std::function<void(double)> rule)
    {
        rule(m_scale);
        m_rules.push_back(std::move(rule));
    }
    void fixHeight(QWidget* widget, double design)
    {
        onScale([widget, design](double s) { widget->setFixedHeight(pym_ui::scaled(design, s)); });
    }
    // A vertical gap of `design` lengths.
    void gap(double design) { column->addWidget(new pym_ui::PymSizedBox(design)); }

    void applyScale(double s) override
    {
        m_scale = s;
        column->setContentsMargins(pym_ui::PymEdgeInsets::all(16, s));
        for (const auto& rule : m_rules)
            rule(s);
    }

    QVBoxLayout* column;

protected:
    void showEvent(QShowEvent* event) override
    {
        applyScale(pym_ui::scaleOf(this));
        QWidget::showEvent(event);
    }
    // A page that stays while the window's height changes follows it: its own lengths, the
    // device panel's half of the window, and the kit's texts and controls on it.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int windowHeight = window()->height();
        if (window() != this && windowHeight != m_windowHeight) {
            m_windowHeight = windowHeight;
            pym_ui::rescaleTree(this);
        }
    }

private:
    int m_windowHeight = 0;
    double m_scale = 1.0;
    std::vector<std::function<void(double)>> m_rules;
};

ScaledPage* background(Argb argb)
{
    return new ScaledPage(argb);
}

// One-line input of the flow: 52 high, not filled, underlined in the button colour (2 wide
// when focused), the cursor in that colour too, its text at 16.
void styleInput(ScaledPage* page, QLineEdit* field, Argb buttonColor)
{
    const QString line = colour(buttonColor).name();
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none;"
                                        " border-bottom: 1px solid %1; selection-background-color: %1; }"
                                        "QLineEdit:focus { border-bottom: 2px solid %1; }")
                             .arg(line));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, colour(buttonColor));
    field->setPalette(palette);
    page->fixHeight(field, 52);
    page->onScale([field](double s) { field->setFont(pym_ui::kitFont(field->font(), 16, 500, s)); });
}

// The flat buttons of the flow's pages (the back arrow, the footer link, the device rows,
// the card marks, a popup's OK): the kit's flat button, its ring in `ring`.
class FlatButton : public pym_ui::PymFlatButton
{
public:
    explicit FlatButton(QColor ring) : pym_ui::PymFlatButton({}, std::move(ring))
    {
        setRingOutset(2); // close to the edge: a row's text may start at its very left
    }
};

// A flat button around a row of its own: as large as the row needs (a footer text of up
// to four lines, a picture), not as a plain button's label would make it.
class RowButton : public FlatButton
{
public:
    explicit RowButton(QColor ring) : FlatButton(std::move(ring))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    [[nodiscard]] QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

pym_ui::PymPrimaryButton* button(const std::string& label, Argb labelColour, Argb fill, double size)
{
    PrimaryButtonOptions options;
    options.activeButtonColor = colour(fill);
    options.activeButtonTextColor = colour(labelColour);
    options.buttonTextSize = size;
    options.buttonWidth = pym_ui::kFill;
    auto* control = new pym_ui::PymPrimaryButton(text(label), options);
    control->setAccessibleName(text(label));
    return control;
}

} // namespace

TarselPage::TarselPage(TarselBloc& bloc, ImagesModel images, StringsModel strings, CodeCallback onReceivedActivationCode,
                       QString loadingPopupText, QString secondaryLoadingPopupText, QStringList userList,
                       QColor primaryColour, QWidget* parent)
    : QWidget(parent), m_bloc(bloc), m_images(std::move(images)), m_strings(std::move(strings)),
      m_onCode(std::move(onReceivedActivationCode)), m_loadingText(std::move(loadingPopupText)),
      m_secondaryText(std::move(secondaryLoadingPopupText)), m_userList(std::move(userList)),
      m_primaryColour(primaryColour), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    bloc::listen(m_bloc, this, [this](const TarselState& state) { onState(state); });
    draw(m_bloc.state());
}

void TarselPage::onState(const TarselState& state)
{
    std::visit(
        [this](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_base_of_v<PageError, S>)
                showPopup(s);
            else if constexpr (std::is_same_v<S, PopPage>)
                emit closeRequested();
            else if constexpr (std::is_same_v<S, ActivationCodeReceived>)
                m_onCode(s.activationCode, s.username);
        },
        static_cast<const TarselStateVariant&>(state));
    draw(state);
}

void TarselPage::draw(const TarselState& state)
{
    // Error states, PopPage and the code draw nothing of their own: the page under the popup stays.
    const bool gettingPages = std::holds_alternative<GettingPages>(state);
    const bool pageState = gettingPages || std::holds_alternative<GetUsername>(state) ||
                           std::holds_alternative<GetPin>(state) ||
                           std::holds_alternative<ActivateWithNoncePageState>(state) ||
                           std::holds_alternative<Device>(state) || std::holds_alternative<CardState>(state) ||
                           std::holds_alternative<LetterState>(state) ||
                           std::holds_alternative<VerifyWaitingState>(state);
    if (!pageState && m_page)
        return;
    const bool stayOnCard = std::holds_alternative<CardState>(state) && m_showingCard;
    if (!stayOnCard) {
        m_cardError.clear();
        m_cardNumber.clear();
    }
    m_showingCard = std::holds_alternative<CardState>(state);
    // The keyboard on this page, or on nothing, stays on this page while the page is replaced:
    // taken away with the page that goes, it would be on nothing, or wherever Qt moves it.
    const QWidget* focus = QApplication::focusWidget();
    const bool keyboardHere = isVisible() && (!focus || focus == this || isAncestorOf(focus));
    if (m_page) {
        // deleted later: the draw may come from a control of this very page
        m_layout->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_field = nullptr; // the page built now names its own
    m_next = nullptr;
    m_back = nullptr;
    const LoadingFields& loading = loadingFields(state);
    m_waiting = loading.isLoading || gettingPages;
    QWidget* page = buildPage(state);
    if (m_waiting) {
        // the page stays under the spinner but takes no input; its back arrow leaves the wait
        auto* stack = new QWidget;
        auto* grid = new QGridLayout(stack);
        grid->setContentsMargins(0, 0, 0, 0);
        disableAllBut(page, m_back);
        grid->addWidget(page, 0, 0);
        grid->addWidget(spinner(loading), 0, 0, Qt::AlignCenter);
        page = stack;
        m_next = nullptr; // the keyboard stays on the page: a second Enter leaves no wait
    }
    m_page = page;
    m_layout->addWidget(page);
    page->show(); // now, not from the event loop: the page's focus request needs it shown
    if (m_popup) // the popup stays above the page drawn after it
        m_popup->raise();
    // until the page's own control takes it (focusWhenShown), and for good on a page that names none
    if (keyboardHere && !(m_popup && m_popup->isVisible()))
        setFocus(Qt::OtherFocusReason);
}

QWidget* TarselPage::buildPage(const TarselState& state)
{
    if (const auto* s = std::get_if<GetUsername>(&state))
        return usernamePage(*s);
    if (const auto* s = std::get_if<ActivateWithNoncePageState>(&state))
        return pinPage(*s, true, s->placeholder);
    if (const auto* s = std::get_if<GetPin>(&state))
        return pinPage(*s, false, {});
    if (const auto* s = std::get_if<Device>(&state))
        return devicePage(*s);
    if (const auto* s = std::get_if<CardState>(&state))
        return cardPage(*s);
    if (const auto* s = std::get_if<LetterState>(&state))
        return letterPage(*s);
    if (const auto* s = std::get_if<VerifyWaitingState>(&state))
        return waitingPage(*s);
    if (std::holds_alternative<GettingPages>(state))
        return configurationPage();
    return new QWidget;
}

// The wait for the bank's page configuration: nothing of the bank's yet but the way out.
QWidget* TarselPage::configurationPage()
{
    ScaledPage* page = background(0);
    page->column->addWidget(backArrow(QStringLiteral("Close"), 0xFF000000, [this] { emit closeRequested(); }), 0,
                            Qt::AlignLeft);
    page->column->addStretch(1);
    return page;
}

namespace {

// Disables every control of `root` but `keep` (which may be null) and the widgets around it.
void disableAllBut(QWidget* root, const QWidget* keep)
{
    if (!keep || !root->isAncestorOf(keep)) {
        root->setEnabled(false);
        return;
    }
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == keep || widget->isWindow())
            continue;
        if (widget->isAncestorOf(keep))
            disableAllBut(widget, keep);
        else
            widget->setEnabled(false);
    }
}

// Removes white space from every edit (typing and pasting alike); upper-cases when asked.
void filterEdits(QLineEdit* field, bool upperCase)
{
    QObject::connect(field, &QLineEdit::textEdited, field, [field, upperCase](const QString& typed) {
        QString cleaned;
        for (const QChar c : typed) {
            if (!c.isSpace())
                cleaned += c;
        }
        if (upperCase)
            cleaned = cleaned.toUpper();
        if (cleaned != typed) {
            const int cursor = field->cursorPosition() - static_cast<int>(typed.size() - cleaned.size());
            field->setText(cleaned);
            field->setCursorPosition(std::max(0, cursor));
        }
    });
}

} // namespace

QWidget* TarselPage::focusTarget() const
{
    return m_next ? m_next.data() : m_field.data();
}

// The page's control (its field, else its next step) takes the keyboard once it stands in the
// shown page (a focus given while the page is still being built would be lost when the page
// joins the window), and not while an error popup is open: the popup has it then, and hands it
// on when it closes. Nor while the keyboard is outside this page (in a popup of the
// application's over it): a page drawn beneath what the user answers now leaves it there, or
// Enter would press this page's control.
void TarselPage::focusWhenShown()
{
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(focusTarget())] {
        const QWidget* focus = QApplication::focusWidget();
        if (focus && focus != this && !isAncestorOf(focus))
            return;
        if (target && target == focusTarget()) // not the control of a page drawn after it
            applyFocus(target);
    });
}

bool TarselPage::applyFocus(QWidget* target)
{
    if ((m_popup && m_popup->isVisible()) || !target || !target->isVisible() || !target->isEnabled())
        return false;
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

// A closed popup hands the keyboard to the field of the page beneath, whether or not that
// page took it when it was drawn (it does not right after an error), so that what is typed
// next lands there. A page without a field gets it itself: Enter presses none of its
// controls by chance, and Tab starts at its first one.
void TarselPage::focusAfterPopup()
{
    if ((m_popup && m_popup->isVisible()) || applyFocus(m_field))
        return;
    setFocus(Qt::OtherFocusReason);
}

void TarselPage::handleEscape()
{
    if (m_popup && m_popup->isVisible()) {
        m_popup->accept(); // as its own Escape would, wherever the keyboard is
        return;
    }
    if (m_waiting) {
        m_bloc.add(LeaveWait{});
        return;
    }
    if (m_back && m_back->isVisible())
        m_back->click();
}

QPushButton* TarselPage::backArrow(const QString& name, Argb tint, std::function<void()> action)
{
    auto* back = new FlatButton(colour(tint));
    m_back = back;
    connect(back, &QPushButton::clicked, this, [this, action = std::move(action)] {
        if (m_waiting)
            m_bloc.add(LeaveWait{});
        else
            action();
    });
    back->setAccessibleName(name);
    back->setMinimumSize(44, 44);
    auto* layout = new QHBoxLayout(back);
    layout->addWidget(new pym_ui::PymSvgImage(m_images.backButton, colour(tint), 24.0, 24.0));
    return back;
}

// The user-name, PIN and nonce pages share one layout: back arrow, title, description,
// input, button and the footer row with its link.
QWidget* TarselPage::inputPage(const GetPin& state, QWidget* field)
{
    ScaledPage* page = background(state.pageBackgroundColor);
    QVBoxLayout* column = page->column;
    QPushButton* back = backArrow(QStringLiteral("Close"), state.buttonColor,
                                  [this] { emit closeRequested(); }); // leaves the whole flow
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addStretch(1);
    column->addWidget(label(state.title, state.titleColor, 24, 600));
    const Qt::Alignment start = Qt::AlignLeft | Qt::AlignVCenter;
    auto* description = label(state.description, state.descriptionColor, 16, 600, start, 5);
    column->addWidget(description);
    styleInput(page, qobject_cast<QLineEdit*>(field), state.buttonColor);
    column->addWidget(field);
    m_field = field;
    auto* confirm = button(state.buttonText, state.buttonTextColor, state.buttonColor, 16);
    confirm->setObjectName(QStringLiteral("submit"));
    column->addWidget(confirm);
    auto* footer = new RowButton(colour(state.footerTextColor));
    footer->setAccessibleName(QStringLiteral("Help"));
    page->onScale([footer](double s) { footer->setMinimumHeight(pym_ui::scaled(56, s)); });
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0); // its text starts where the title does
    footerLayout->addWidget(label(state.footerText, state.footerTextColor, 17, 500, start, 4), 1);
    footerLayout->addWidget(label("›", state.footerTextColor, 20));
    const QString link = text(state.footerLink);
    connect(footer, &QPushButton::clicked, this, [this, link] {
        if (mayOpenFooterLink(link.toStdString()))
            emit openLink(link);
    });
    column->addWidget(footer);
    column->addStretch(1);
    return page;
}

QWidget* TarselPage::usernamePage(const GetUsername& state)
{
    m_rowLeft.clear(); // the device choice comes afresh after this login
    GetPin shared;
    static_cast<LoadingFields&>(shared) = state;
    shared.pageBackgroundColor = state.pageBackgroundColor;
    shared.buttonColor = state.buttonColor;
    shared.title = state.title;
    shared.titleColor = state.titleColor;
    shared.description = state.description;
    shared.descriptionColor = state.descriptionColor;
    shared.buttonText = state.buttonText;
    shared.buttonTextColor = state.buttonTextColor;
    shared.footerTextColor = state.footerTextColor;
    shared.footerText = state.footerText;
    shared.footerLink = state.footerLink;
    auto* field = new QLineEdit;
    field->setAccessibleName(QStringLiteral("User name"));
    field->setMaxLength(kUsernameMaxLength);
    filterEdits(field, true);
    QWidget* page = inputPage(shared, field);
    const auto submit = [this, field] {
        std::vector<std::string> ids;
        for (const QString& id : m_userList)
            ids.push_back(id.toStdString());
        m_bloc.add(SubmitUsername{field->text().toStdString(), ids});
    };
    connect(page->findChild<pym_ui::PymPrimaryButton*>(QStringLiteral("submit")), &pym_ui::PymPrimaryButton::tapped,
            this, submit);
    connect(field, &QLineEdit::returnPressed, this, submit);
    if (state.autofocus)
        focusWhenShown();
    return page;
}

QWidget* TarselPage::pinPage(const GetPin& state, bool nonce, const std::string& placeholder)
{
    if (nonce) {
        auto* field = new QLineEdit;
        field->setPlaceholderText(text(placeholder));
        field->setAccessibleName(QStringLiteral("Confirmation code"));
        field->setMaxLength(kConfirmationCodeMaxLength);
        filterEdits(field, false);
        QWidget* page = inputPage(state, field);
        const auto submit = [this, field] { m_bloc.add(SubmitNonceEvent{field->text().trimmed().toStdString()}); };
        connect(page->findChild<pym_ui::PymPrimaryButton*>(QStringLiteral("submit")),
                &pym_ui::PymPrimaryButton::tapped, this, submit);
        connect(field, &QLineEdit::returnPressed, this, submit);
        focusWhenShown(); // the nonce page always takes the focus
        return page;
    }
    auto* field = new pym_ui::PymSecureTextField(std::nullopt, QString());
    field->setAccessibleName(QStringLiteral("PIN"));
    QWidget* page = inputPage(state, field);
    const auto submit = [this, field] {
        std::vector<std::string> pin;
        for (const QString& character : field->characters())
            pin.push_back(character.toStdString());
        field->clearSecret();
        m_bloc.add(SubmitPin{std::move(pin)});
    };
    connect(page->findChild<pym_ui::PymPrimaryButton*>(QStringLiteral("submit")), &pym_ui::PymPrimaryButton::tapped,
            this, submit);
    connect(field, &QLineEdit::returnPressed, this, submit);
    if (state.autofocus)
        focusWhenShown();
    return page;
}

namespace {

// Runs its action when the watched widget is pressed, before the widget handles the press.
class ClearOnPress : public QObject
{
public:
    ClearOnPress(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_action();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

pym_ui::PymHeaderText* header(const std::string& value, Argb argb, double size,
                              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    return new pym_ui::PymHeaderText(text(value), colour(argb), size, alignment);
}

} // namespace

QWidget* TarselPage::devicePage(const Device& state)
{
    ScaledPage* page = background(state.buttonColor);
    // the whole column scrolls (a low window, a long description), the list inside it too
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto gap = [column](double design) { column->addWidget(new pym_ui::PymSizedBox(design)); };
    // the way out of the flow, where the other pages of the flow have it
    QPushButton* close = backArrow(QStringLiteral("Close"), state.titleColor, [this] { emit closeRequested(); });
    column->addWidget(close, 0, Qt::AlignLeft);
    column->addWidget(header(state.title, state.titleColor, 21));
    gap(5);
    column->addWidget(label(state.description, state.descriptionColor, 18));
    gap(10);
    auto* list = new QWidget;
    list->setAutoFillBackground(true);
    list->setPalette(QPalette(Qt::white));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const tarsel_data::TarselDeviceModel& entry : state.devices) {
        auto* row = new FlatButton(colour(state.buttonTextColor));
        row->setAccessibleName(text(entry.title));
        page->fixHeight(row, 100);
        auto* rowLayout = new QHBoxLayout(row);
        const DeviceIcon icon = deviceIcon(entry.id);
        const QByteArray& svg = icon == DeviceIcon::card     ? m_images.cardIcon
                                : icon == DeviceIcon::letter ? m_images.letterIcon
                                                             : m_images.deviceIcon;
        rowLayout->addWidget(new pym_ui::PymSvgImage(svg, std::nullopt, 40.0, 40.0));
        auto* texts = new QVBoxLayout;
        texts->addStretch(1);
        texts->addWidget(header(entry.title, 0xFF000000, 14));
        if (!entry.description.empty())
            texts->addWidget(label(entry.description, 0xFF000000, 13));
        texts->addStretch(1);
        rowLayout->addLayout(texts, 1);
        rowLayout->addWidget(label("›", 0xFF999999, 20));
        const tarsel_data::TarselDeviceModel chosen = entry;
        if (entry.id == m_rowLeft && !state.isLoading)
            m_next = row; // back from the row's page: where the user was
        connect(row, &QPushButton::clicked, this, [this, chosen] {
            m_rowLeft = chosen.id;
            if (chosen.type == tarsel_data::TarselDeviceType::creditCard)
                m_bloc.add(CardFlow{});
            else if (chosen.type == tarsel_data::TarselDeviceType::letter)
                m_bloc.add(LetterFlow{chosen.id});
            else
                m_bloc.add(DeviceSelectFlow{chosen.id});
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    // a white panel, half the window's height, with a light grey shadow
    auto* scroll = new pym_ui::PymScrollArea; // the rows are the stops
    scroll->setWidget(list);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* shadow = new QGraphicsDropShadowEffect(scroll);
    shadow->setColor(QColor(0, 0, 0, 40));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    scroll->setGraphicsEffect(shadow);
    page->onScale([scroll](double) {
        if (const QWidget* window = scroll->window(); window && window != scroll)
            scroll->setFixedHeight(window->height() / 2);
    });
    column->addWidget(scroll);
    gap(20);
    PrimaryButtonOptions options;
    options.activeButtonColor = Qt::white;
    options.activeButtonTextColor = colour(state.buttonTextColor);
    options.borderColor = colour(state.buttonTextColor);
    options.borderWidth = 1;
    options.buttonTextSize = 16;
    options.buttonWidth = pym_ui::kFill;
    auto* back = new pym_ui::PymPrimaryButton(text(state.buttonText), options);
    back->setAccessibleName(text(state.buttonText));
    connect(back, &pym_ui::PymPrimaryButton::tapped, this, [this] { m_bloc.add(RestartTarselFlow{}); });
    column->addWidget(back);
    column->addStretch(1);
    auto* pageScroll = new pym_ui::PymScrollArea; // Tab scrolls to the stops inside
    pageScroll->setObjectName(QStringLiteral("pageScroll"));
    pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageScroll->setWidget(content);
    pageScroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    page->column->addWidget(pageScroll);
    if (m_next)
        focusWhenShown();
    return page;
}

QWidget* TarselPage::cardPage(const CardState& state)
{
    ScaledPage* page = background(state.pageBackgroundColor);
    QVBoxLayout* column = page->column;
    column->setSpacing(0);
    QPushButton* back = backArrow(QStringLiteral("Back"), state.buttonColor, [this] { m_bloc.add(ShowDevicePagEvent{}); });
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addStretch(2);
    column->addWidget(header(state.title, state.titleColor, 20));
    page->gap(15);
    column->addWidget(label(state.description, state.descriptionColor, 16));
    page->gap(20);
    auto* field = new QLineEdit;
    field->setAccessibleName(QStringLiteral("Card number"));
    auto* typeRow = new QWidget;
    page->fixHeight(typeRow, 100);
    auto* types = new QHBoxLayout(typeRow);
    types->setContentsMargins(0, 0, 0, 0);
    types->addStretch(1);
    for (const CreditCardType type : {CreditCardType::master, CreditCardType::visa}) {
        if (type == CreditCardType::visa)
            types->addWidget(new pym_ui::PymSizedBox(std::nullopt, 30.0));
        auto* mark = new RowButton(colour(state.buttonColor)); // as high as its picture: a plain button would clip it
        mark->setAccessibleName(type == CreditCardType::master ? QStringLiteral("Maestro") : QStringLiteral("Visa"));
        auto* markLayout = new QHBoxLayout(mark);
        markLayout->setContentsMargins(0, 0, 0, 0);
        markLayout->addWidget(new pym_ui::PymSvgImage(
            type == state.cardType ? m_images.checkboxChecked : m_images.checkboxUnchecked, std::nullopt, 24.0, 24.0));
        types->addWidget(mark);
        types->addWidget(new pym_ui::PymSvgImage(type == CreditCardType::master ? m_images.cardMaestro : m_images.cardVisa,
                                                 std::nullopt, 60.0, 90.0));
        connect(mark, &QPushButton::clicked, this, [this, type, field] {
            field->clear();
            m_cardNumber.clear();
            m_cardError.clear();
            m_bloc.add(SelectCardType{type});
        });
    }
    types->addStretch(1);
    column->addWidget(typeRow);
    const std::string mask(cardMask(state.cardType));
    field->setText(m_cardNumber);
    connect(field, &QLineEdit::textEdited, field, [field, mask](const QString& typed) {
        field->setText(QString::fromStdString(applyCardMask(mask, typed.toStdString())));
    });
    styleInput(page, field, state.buttonColor);
    column->addWidget(field);
    m_field = field;
    auto* error = label(m_cardError.toStdString(), 0xFFD32F2F, 13);
    column->addWidget(error);
    error->setVisible(!m_cardError.isEmpty()); // in its place first: shown without a parent, it would be a window
    // What is kept is what the field shows. Not the signal's text: a keystroke's own change
    // is reported after the mask has rewritten the field, with the unmasked text. Every change
    // comes here (typing, a paste, a drop, an undo): a number answers the "empty" error at once,
    // while a refused number's error waits for the next check.
    connect(field, &QLineEdit::textChanged, this, [this, field, error] {
        m_cardNumber = field->text();
        if (m_cardError == text(m_strings.creditCardEmpty) && !m_cardNumber.trimmed().isEmpty()) {
            m_cardError.clear();
            error->clear();
            error->hide();
        }
    });
    // a tap into the field starts the number afresh
    field->installEventFilter(new ClearOnPress(field, [this, field, error] {
        field->clear();
        m_cardError.clear();
        error->clear();
        error->hide();
    }));
    page->gap(25);
    auto* submit = button(state.buttonText, state.buttonTextColor, state.buttonColor, 18);
    const CreditCardType type = state.cardType;
    const auto send = [this, field, error, type] {
        const CardCheck check = checkCardNumber(field->text().toStdString(), type, m_strings.creditCardEmpty,
                                                m_strings.creditCardNotValid);
        m_cardError = check.error ? text(*check.error) : QString();
        error->setText(m_cardError);
        error->setVisible(!m_cardError.isEmpty());
        if (!check.error)
            m_bloc.add(SubmitCardEvent{check.number});
    };
    connect(submit, &pym_ui::PymPrimaryButton::tapped, this, send);
    connect(field, &QLineEdit::returnPressed, this, send);
    column->addWidget(submit);
    column->addStretch(2);
    focusWhenShown();
    return page;
}

QWidget* TarselPage::letterPage(const LetterState& state)
{
    ScaledPage* page = background(state.pageBackgroundColor);
    QVBoxLayout* column = page->column;
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(header(state.title, state.titleColor, 22));
    page->gap(15);
    column->addWidget(label(state.description, state.descriptionColor, 16));
    page->gap(25);
    column->addWidget(new pym_ui::PymSvgImage(m_images.successIcon, std::nullopt, 80.0, 80.0), 0, Qt::AlignCenter);
    page->gap(25);
    auto* close = button(state.buttonText, state.buttonTextColor, state.buttonColor, 16);
    connect(close, &pym_ui::PymPrimaryButton::tapped, this, [this] { emit closeToFirstPageRequested(); });
    column->addWidget(close);
    column->addStretch(1);
    m_next = close; // the page's one answer: Enter gives it
    focusWhenShown();
    return page;
}

QWidget* TarselPage::waitingPage(const VerifyWaitingState& state)
{
    ScaledPage* page = background(0);
    QVBoxLayout* column = page->column;
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(header(state.title, state.titleColor, 22, Qt::AlignCenter));
    page->gap(50);
    column->addWidget(label(state.description, state.descriptionColor, 15, 500, Qt::AlignCenter));
    page->gap(50);
    auto* cancel = button(state.buttonText, 0xFFFFFFFF, state.buttonColor, 16);
    connect(cancel, &pym_ui::PymPrimaryButton::tapped, this, [this] { m_bloc.add(CancelTransactionEvent{}); });
    column->addWidget(cancel);
    column->addStretch(1);
    m_next = cancel; // the page's one answer: Enter gives it
    focusWhenShown();
    return page;
}

namespace {

// A white card with rounded corners, the body of the spinner and of the error popup.
class Card : public QWidget
{
public:
    Card() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(rect(), 12, 12);
    }
};

// The error popup: a modal alert over the flow's page, drawn inside the window on a dark
// barrier that swallows every tap (a tap outside does not close it). Enter and Escape
// close it, as the OK button does.
class ErrorPopup : public QDialog
{
public:
    explicit ErrorPopup(QWidget* host) : QDialog(host)
    {
        setWindowFlags(Qt::Widget); // QDialog makes itself a window whatever it is given
        setAttribute(Qt::WA_DeleteOnClose);
        setAccessibleName(QStringLiteral("Error"));
        host->installEventFilter(this);
        setGeometry(host->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QDialog::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x99));
    }
    static bool closes(const QKeyEvent* event)
    {
        return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
    }
    bool event(QEvent* event) override
    {
        // the keys that close the popup are its own, before any window-wide shortcut
        if (event->type() == QEvent::ShortcutOverride && closes(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QDialog::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // a held Enter key presses nothing, as on every message, and goes no further: the
        // page beneath would take it
        if (event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            event->accept();
            return;
        }
        if (closes(event)) {
            accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // the focus stays on the popup: Tab does not wander to the page beneath
    bool focusNextPrevChild(bool) override { return true; }
};

} // namespace

QWidget* TarselPage::spinner(const LoadingFields& state)
{
    const PopupTexts texts = spinnerTexts(state, m_loadingText.toStdString(), m_secondaryText.toStdString());
    auto* panel = new Card;
    panel->setAccessibleName(QStringLiteral("Loading"));
    auto* shadow = new QGraphicsDropShadowEffect(panel); // it stands out on a white page too
    shadow->setColor(QColor(0, 0, 0, 70));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    panel->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(0);
    auto* head = new QGridLayout;
    // the turning arc alone covers a quarter of the circle, and the centred picture would read
    // as sitting off its middle; a faint track shows the whole circle the picture is centred in
    QColor track = m_primaryColour;
    track.setAlphaF(0.2f);
    head->addWidget(new pym_ui::PymCircularProgress(m_primaryColour, 67, 4, false, track), 0, 0, Qt::AlignCenter);
    head->addWidget(new pym_ui::PymSvgImage(m_images.alertIcon, std::nullopt, 24.0, 24.0), 0, 0, Qt::AlignCenter);
    column->addLayout(head);
    column->addWidget(new pym_ui::PymSizedBox(6));
    column->addWidget(label(texts.title, 0xFF000000, 14, 500, Qt::AlignCenter));
    column->addWidget(new pym_ui::PymSecondaryText(text(texts.message), Qt::black, 12, Qt::AlignCenter));
    if (!m_strings.cancelLabel.empty()) {
        column->addWidget(new pym_ui::PymSizedBox(16));
        PrimaryButtonOptions options;
        options.activeButtonColor = Qt::white;
        options.activeButtonTextColor = m_primaryColour;
        options.borderColor = m_primaryColour;
        options.borderWidth = 1.5;
        options.buttonTextSize = 15;
        options.buttonWidth = 180; // room for the label in every language
        auto* cancel = new pym_ui::PymPrimaryButton(text(m_strings.cancelLabel), options);
        cancel->setAccessibleName(text(m_strings.cancelLabel));
        connect(cancel, &pym_ui::PymPrimaryButton::tapped, this, [this] { m_bloc.add(LeaveWait{}); });
        column->addWidget(cancel, 0, Qt::AlignHCenter);
    }
    return panel;
}

void TarselPage::showPopup(const PageError& error)
{
    const PopupTexts texts = popupTexts(error);
    if (m_popup)
        m_popup->close();
    auto* dialog = new ErrorPopup(this);
    auto* centre = new QVBoxLayout(dialog);
    auto* card = new Card;
    // a fixed width, so that the wrapped message gets the height it needs
    card->setFixedWidth(std::clamp(width() - 48, 200, 360));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    if (!texts.title.empty())
        column->addWidget(new pym_ui::PymSecondaryText(text(texts.title), Qt::black, 15, Qt::AlignCenter));
    TextStyle message;
    message.size = 13;
    message.alignment = Qt::AlignCenter;
    auto* description = new pym_ui::PymPrimaryText(text(texts.message), message);
    description->setWordWrap(true);
    column->addWidget(description);
    description->setVisible(!texts.message.empty()); // an empty message leaves no gap under the title
    auto* ok = new RowButton(m_primaryColour);
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setCursor(Qt::PointingHandCursor);
    auto* okLayout = new QHBoxLayout(ok);
    okLayout->setContentsMargins(0, 0, 0, 0);
    okLayout->addWidget(new pym_ui::PymSecondaryText(QStringLiteral("OK"), m_primaryColour, 15, Qt::AlignCenter));
    ok->setMinimumHeight(36);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(ok);
    // stretches, not an alignment: an aligned item would not get the height its wrapped text needs
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    centre->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(1);
    m_popup = dialog;
    connect(dialog, &QDialog::finished, this, [this] { QTimer::singleShot(0, this, [this] { focusAfterPopup(); }); });
    dialog->show();
    dialog->raise();
    // the keyboard is on the OK, whose ring shows where it is; Enter and Escape still close
    ok->setFocus(Qt::PopupFocusReason);
}

} // namespace tarsel
