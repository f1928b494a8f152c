/*
 * Builds the input controls of a form page and carries what the user does in them to the form's
 * holder. fromFormField turns a field model into a widget; the widget keeps its own copy of the
 * model in m_field and reaches the holder through m_cubit, which is tested before a handler uses
 * it. Data flows out through validate, getValue and isClicked and through direct calls such as
 * updateFieldFillData or submit; it comes back when the screen calls render with the new state.
 * The one-time code field also runs two countdowns, whose remaining seconds it hands over before
 * it posts a code.
 */
#include "headless_v2/src/ui/fields/field_widgets.h"

#include "headless_v2/src/domain/cubit/ui_helper.h"
#include "headless_v2/src/domain/field_rules.h"
#include "pym_ui/kit_pictures.h"
#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_username_dropdown.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <stdexcept>

namespace headless_v2 {
namespace {

// A line of text: room between the text and the border, and the border in the primary
// colour while it has the keyboard.
const QString kEntryStyle = QStringLiteral(
    "QLineEdit { border: 1px solid #8A94A6; border-radius: 8px; padding: 0 12px; background: white; }"
    " QLineEdit:focus { border: 2px solid #144B3C; padding: 0 11px; }"
    " QLineEdit:disabled { color: #6b6b6b; background: #f2f2f2; }");

// A button without a frame reads as a link in the primary colour; with the keyboard on it,
// the kit's ring shows where it is (PymFlatButton).
const QString kLinkStyle = QStringLiteral(
    "QPushButton { color: #144B3C; font-size: 14px; font-weight: 600; text-decoration: underline;"
    " background: transparent; border: 2px solid transparent; border-radius: 6px; padding: 4px 8px; }"
    " QPushButton:disabled { color: #9e9e9e; }");
// ButtonFieldWidget takes this style when its field's value is "outlined", and kLinkStyle for a
// different or missing value.
const QString kOutlinedStyle = QStringLiteral(
    "QPushButton { color: #144B3C; font-size: 15px; font-weight: 600; background: white;"
    " border: 1px solid #144B3C; border-radius: 18px; padding: 8px 16px; min-height: 24px; }"
    " QPushButton:disabled { color: #9e9e9e; border-color: #9e9e9e; }");

// Pictures of the user chooser (drawn by the kit in its colours).
const QByteArray kPersonPicture = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M12 12c2.2 0 4-1.8 4-4s-1.8-4-4-4-4 1.8-4 4 1.8 4 4 4zm0 2c-2.7 0-8 1.3-8 4v2h16v-2c0-2.7-5.3-4-8-4z"/></svg>)");
const QByteArray kAddPicture = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z"/></svg>)");
const QByteArray kRemovePicture = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z"/></svg>)");

// The code entry drawn as one cell per character (42 x 54, radius 4, the primary colour
// at half strength; the disabled colour when disabled), digits only. In a narrow window
// the cells become narrower (down to 34) rather than running out of the page.
class OtpCellsEdit : public QLineEdit
{
public:
    // The length must be at least 1, because paintEvent divides by it. It limits the entry twice:
    // setMaxLength cuts the text, and the validator keeps out what is not a digit, pasted text
    // included.
    OtpCellsEdit(int length, QWidget* parent) : QLineEdit(parent), m_length(length)
    {
        setMaxLength(length);
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(length)), this));
        setInputMethodHints(Qt::ImhDigitsOnly);
        setFrame(false);
        setFixedHeight(kHeight);
        // The narrowest width that still holds the row: six cells need 6 * 34 + 5 * 8 = 244. The
        // layout then does not go below what paintEvent's lower clamp draws.
        setMinimumWidth(length * kMinWidth + (length - 1) * kGap);
        // The line edit's own copy and paste menu does not open; a right click is left to the
        // parent.
        setContextMenuPolicy(Qt::NoContextMenu);
    }

protected:
    // QLineEdit's own painting is not called, so its text, cursor and selection do not appear:
    // what is seen comes from text() and the drawing here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), palette().window());
        QColor border = isEnabled() ? QColor(0x14, 0x4B, 0x3C, 127) : QColor(0xC4, 0xD2, 0xCE);
        // The gaps are taken off first and the rest is shared out. With six cells, a width of 280
        // gives (280 - 40) / 6 = 40 per cell; a width of 600 would give 93, is held at 42, and the
        // row of 292 then starts at 154.
        const int cellWidth = std::clamp((width() - (m_length - 1) * kGap) / m_length, kMinWidth, kWidth);
        const int total = m_length * cellWidth + (m_length - 1) * kGap;
        const int left = (width() - total) / 2;
        QFont digits = font();
        digits.setPixelSize(22);
        painter.setFont(digits);
        const QString code = text();
        for (int i = 0; i < m_length; ++i) {
            // The half-pixel offset and the size less one put a line of width 1 on whole pixels
            // and keep it inside the widget.
            const QRectF cell(left + i * (cellWidth + kGap) + 0.5, 0.5, cellWidth - 1, kHeight - 1);
            // The cell at index code.size() is the next one to fill, and it gets the thicker
            // border. In a complete code no index equals the size, so neither this border nor the
            // drawn cursor below appears.
            painter.setPen(QPen(border, i == code.size() && hasFocus() ? 2 : 1));
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(cell, 4, 4);
            if (i < code.size()) {
                painter.setPen(isEnabled() ? Qt::black : QColor(0x85, 0x98, 0x86));
                painter.drawText(cell, Qt::AlignCenter, code.mid(i, 1));
            } else if (i == code.size() && hasFocus()) {
                painter.fillRect(QRectF(cell.center().x(), cell.top() + 14, 1, kHeight - 28), Qt::black);
            }
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base goes first because it moves the cursor to the clicked place; the next call then
        // overrides that.
        QLineEdit::mousePressEvent(event);
        end(false); // typing always goes to the next empty cell
    }

private:
    static constexpr int kWidth = 42;
    static constexpr int kMinWidth = 34;
    static constexpr int kHeight = 54;
    static constexpr int kGap = 8;
    int m_length;
};

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// A missing name and a name without a text for the locale both come out as nothing, so callers can
// chain value_or for their fallback.
std::optional<std::string> textOf(const std::optional<Name>& name)
{
    return name ? name->getLocaleName() : std::nullopt;
}

// The pointer leads into the field itself: it holds only as long as the field lives and its
// attributes are not replaced.
const Attributes* attributesOf(const FormFieldModel& field)
{
    return field.attributes ? &*field.attributes : nullptr;
}

// The screen's layout owns the widget once it is shown; the holder's list only lends it,
// so the last reference hands it to the event loop instead of deleting it under Qt.
template <typename Widget, typename... Args>
std::shared_ptr<FieldWidget> make(Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)...);
    // The guard becomes null when a parent widget has already deleted the control, and then there
    // is nothing left to do. The raw pointer passed to the deleter is ignored because it would
    // dangle in that case.
    return std::shared_ptr<FieldWidget>(widget, [guard = QPointer<FieldWidget>(widget)](FieldWidget*) {
        if (guard)
            guard->deleteLater();
    });
}

// An open popup counts as busy too, so a field does not take the keyboard from it.
bool busy(const HeadlessV2State& state)
{
    return state.isLoading || state.showingPopup;
}

} // namespace

// The holder is kept in a QPointer, which turns null if it is destroyed first. Derived
// constructors must read m_field, since their own parameter has been moved from by the time their
// body runs.
FieldWidget::FieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit) : m_field(std::move(field)), m_cubit(&cubit)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
}

// Takes the field's own name, then the fallback, then an empty text, and adds the label at the end
// of the layout. Calling it first puts the label above the control.
QLabel* FieldWidget::label(const std::optional<std::string>& fallback)
{
    auto* text = new QLabel(qs(textOf(m_field.name).value_or(fallback.value_or(""))), this);
    text->setTextFormat(Qt::PlainText); // server text is never rich text
    text->setWordWrap(true);
    layout()->addWidget(text);
    return text;
}

// Fields whose look does not depend on the state, such as labels and checkboxes, inherit this and
// stay as built.
void FieldWidget::render(const HeadlessV2State&) {}

QuestionFieldWidget::QuestionFieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit)
    : FieldWidget(std::move(field), cubit)
{
    // the field's own texts are not shown: the question is the application's
    auto* text = new QLabel(qs(cubit.textConfig().deleteAccountText), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    layout()->addWidget(text);
}

// Text-like kinds share TextEntryWidget and differ by the Kind passed on. The two biometric kinds
// leave the switch and end in the exception, so a caller must not ask for them without expecting
// it.
std::shared_ptr<FieldWidget> FieldWidget::fromFormField(const FormFieldModel& field,
                                                        HeadlessV2Cubit& cubit, bloc::Clock& clock)
{
    using Kind = TextEntryWidget::Kind;
    switch (field.getType()) {
    case JsonFormFieldType::textField:
        return make<TextEntryWidget>(field, Kind::text, cubit, clock);
    case JsonFormFieldType::changeTextField:
        return make<TextEntryWidget>(field, Kind::changeText, cubit, clock);
    case JsonFormFieldType::password:
        return make<TextEntryWidget>(field, Kind::password, cubit, clock);
    case JsonFormFieldType::date:
        return make<TextEntryWidget>(field, Kind::date, cubit, clock);
    case JsonFormFieldType::username:
        return make<TextEntryWidget>(field, Kind::username, cubit, clock);
    case JsonFormFieldType::otp:
        return make<OtpFieldWidget>(field, cubit, clock);
    case JsonFormFieldType::button:
        return make<ButtonFieldWidget>(field, cubit);
    case JsonFormFieldType::checkbox:
        return make<CheckboxFieldWidget>(field, cubit);
    case JsonFormFieldType::displayText: {
        // The base class is enough for a plain text: it validates as true and answers with the
        // value the model came with.
        auto widget = make<FieldWidget>(field, cubit);
        widget->label();
        return widget;
    }
    case JsonFormFieldType::symbol:
        return make<QuestionFieldWidget>(field, cubit);
    case JsonFormFieldType::buttonWithBiometric:
    case JsonFormFieldType::biometric:
        break;
    }
    throw std::logic_error("No control for " + toString(field.getType()));
}

// Builds the entry shared by the five kinds, then adds what is special: the show/hide picture for
// a password, the chooser for a username. The limit is set before the first text, so a value
// longer than the limit is cut to it.
TextEntryWidget::TextEntryWidget(FormFieldModel field, Kind kind, HeadlessV2Cubit& cubit,
                                 bloc::Clock& clock)
    : FieldWidget(std::move(field), cubit), m_kind(kind), m_clock(clock), m_entry(new QLineEdit(this))
{
    label();
    const Attributes* a = attributesOf(m_field);
    auto* row = new QHBoxLayout;
    row->addWidget(m_entry);
    layout()->addItem(row);
    m_entry->setMinimumHeight(40);
    m_entry->setStyleSheet(kEntryStyle);
    // A missing, zero or negative limit becomes 99; a limit of 20 is used as it is.
    m_entry->setMaxLength(static_cast<int>(a && a->maxLength && *a->maxLength > 0 ? *a->maxLength : 99));
    m_entry->setPlaceholderText(qs(textOf(m_field.placeholder).value_or("")));
    m_entry->setAccessibleName(qs(textOf(m_field.name).value_or(m_field.key.value_or("field"))));
    // A password or date starts empty even when the field arrives with a value.
    if (kind == Kind::text || kind == Kind::changeText || kind == Kind::username)
        m_entry->setText(qs(m_field.value.value_or("")));
    // Only an explicit false locks the entry; a missing setting leaves it open. validate lets a
    // locked entry pass, as the user could not correct it.
    if (kind == Kind::text || kind == Kind::changeText)
        m_entry->setEnabled(!(a && a->editable == false));
    const TextConfigModel& texts = cubit.textConfig();
    if (kind == Kind::password) {
        m_entry->setEchoMode(QLineEdit::Password);
        // the kit's show/hide picture inside the field's right end
        auto* eye = new pym_ui::PymIconButton(pym_ui::pictures::showText(), qs(texts.showPasswordName),
                                              pym_ui::palette::kPrimary, 24, 24, m_entry);
        // Reachable with Tab, but a click on it leaves the keyboard in the entry, so typing can go
        // on.
        eye->setFocusPolicy(Qt::TabFocus);
        // Keeps typed text from running under the picture at the right end.
        m_entry->setTextMargins(0, 0, 28, 0);
        // The entry has no final size yet; eventFilter places the picture whenever the entry is
        // resized.
        m_entry->installEventFilter(this);
        m_eye = eye;
        connect(eye, &pym_ui::PymIconButton::tapped, this, [this, eye, show = qs(texts.showPasswordName),
                                                            hide = qs(texts.hidePasswordName)] {
            // True when this tap reveals the text. The picture and the accessible name then change
            // to what the next tap will do.
            const bool shown = m_entry->echoMode() == QLineEdit::Password;
            m_entry->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            eye->setMarkup(shown ? pym_ui::pictures::hideText() : pym_ui::pictures::showText());
            eye->setAccessibleName(shown ? hide : show);
        });
    }
    if (kind == Kind::username) {
        // the entry keeps the field's value; the kit's chooser shows it and lists the users
        m_entry->setReadOnly(true);
        m_entry->hide();
        QStringList names;
        for (const auto& user : cubit.users())
            names << qs(user);
        // The field's own value comes first; the holder's user header stands in when that is
        // empty.
        const QString shown = m_entry->text().isEmpty() ? qs(cubit.userIdHeader().value_or("")) : m_entry->text();
        auto* chooser = new pym_ui::PymUsernameDropdown(names, shown, kPersonPicture,
                                                        {qs(texts.addUserText), kAddPicture},
                                                        {qs(texts.removeUserText), kRemovePicture},
                                                        pym_ui::palette::kPrimary, this);
        chooser->setAccessibleName(qs(texts.chooseUserName));
        chooser->setSelectedMarkName(qs(texts.selectedUserName));
        connect(chooser, &pym_ui::PymUsernameDropdown::userSelected, this, [this](const QString& name) {
            if (m_cubit)
                m_cubit->switchUser(name.toStdString());
        });
        connect(chooser, &pym_ui::PymUsernameDropdown::actionChosen, this, [this](int number) {
            if (!m_cubit)
                return;
            // Number 0 is the add action, given first to the chooser above; a different number
            // opens the editing of users.
            if (number == 0)
                m_cubit->addUser();
            else
                m_cubit->editUsers();
        });
        row->addWidget(chooser, 1);
    }
    // textEdited reports the user's typing only. The setText calls in onEdited and validate do not
    // raise it, so they cannot lead back into onEdited.
    connect(m_entry, &QLineEdit::textEdited, this, &TextEntryWidget::onEdited);
    reportFilled(); // once with the first text
}

bool TextEntryWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Ten pixels from the right edge and centred in height: a 24 by 24 picture in an entry of 300
    // by 40 goes to x = 266, y = 8. The event itself is passed on.
    if (watched == m_entry && m_eye && event->type() == QEvent::Resize)
        m_eye->move(m_entry->width() - m_eye->width() - 10, (m_entry->height() - m_eye->height()) / 2);
    return FieldWidget::eventFilter(watched, event);
}

// Cleans what was typed in a fixed order: drop characters that are not allowed, take the mask off,
// put it on again, then report. A date skips the first step.
void TextEntryWidget::onEdited(const QString& typed)
{
    const Attributes* a = attributesOf(m_field);
    std::string text = typed.toStdString();
    if (m_kind != Kind::date && a && a->allowedChars)
        text = field_rules::filterAllowed(text, a->allowedChars);
    // The old mask is removed before the new one is applied, so that separators already in the
    // text are not masked a second time.
    if (a && a->mask)
        text = field_rules::applyMask(field_rules::unmask(text, a->mask), a->mask);
    // Written back only on a difference, because setText moves the cursor to the end and would
    // disturb typing in the middle of the text.
    if (text != typed.toStdString())
        m_entry->setText(qs(text));
    reportFilled();
}

// Tells the holder the field's fill data, as far as entryFilled gives a result. The key is read
// without a test, so a field that yields a result has to have one. A username is not reported.
void TextEntryWidget::reportFilled()
{
    if (!m_cubit || m_kind == Kind::username)
        return;
    const auto filled = field_rules::entryFilled(m_field, m_entry->text().toStdString(), m_kind == Kind::changeText);
    if (filled)
        m_cubit->updateFieldFillData(*m_field.key, *filled);
}

// Checks the entry by its kind. For the text kinds it also changes the entry: the trimmed text is
// written back, so the user sees exactly what was checked. A password is checked with its blanks.
bool TextEntryWidget::validate()
{
    const std::string text = m_entry->text().toStdString();
    switch (m_kind) {
    case Kind::username:
        return true;
    case Kind::password:
        return field_rules::validatePassword(m_field, text);
    case Kind::date: {
        // The date rule needs the user's calendar day, not the UTC one: 23:30 UTC on 31 December
        // is already 1 January one hour further east.
        const QDate today = m_clock.nowUtc().toLocalTime().date();
        return field_rules::validateDate(m_field, text,
                                         std::chrono::year_month_day{std::chrono::year(today.year()),
                                                                     std::chrono::month(static_cast<unsigned>(today.month())),
                                                                     std::chrono::day(static_cast<unsigned>(today.day()))});
    }
    case Kind::text:
    case Kind::changeText: {
        const Attributes* a = attributesOf(m_field);
        if (a && a->editable == false)
            return true;
        const std::string trimmed = field_rules::trim(text);
        m_entry->setText(qs(trimmed));
        return field_rules::validateText(m_field, trimmed);
    }
    }
    return true;
}

// Text, change-text and username values go out without mask and outer blanks. A password or date
// goes out just as it stands in the entry.
std::string TextEntryWidget::getValue()
{
    const std::string text = m_entry->text().toStdString();
    if (m_kind == Kind::text || m_kind == Kind::changeText || m_kind == Kind::username) {
        const Attributes* a = attributesOf(m_field);
        return field_rules::trim(field_rules::unmask(text, a ? a->mask : std::nullopt));
    }
    return text;
}

// Acts on the change from busy to free, not on each redraw, so it does not pull the keyboard back
// while the user works elsewhere. m_wasBusy starts as true, which makes the first free render
// count as such a change.
void TextEntryWidget::render(const HeadlessV2State& state)
{
    // the form is free again: the first entry that takes typing gets the keyboard (a user
    // chooser before it only shows who signs in: "Welcome back" starts in its PIN)
    if (m_wasBusy && !busy(state) && m_kind != Kind::username) {
        // The search stops at the first control that is not a username chooser, whatever its type;
        // this entry takes the keyboard only if it is that one.
        const auto first = std::find_if(state.forms.begin(), state.forms.end(), [](const auto& control) {
            const auto* entry = dynamic_cast<const TextEntryWidget*>(control.get());
            return !entry || entry->m_kind != Kind::username;
        });
        if (first != state.forms.end() && first->get() == this)
            m_entry->setFocus();
    }
    m_wasBusy = busy(state);
}

// Stacks hint, optional link, code cells, countdown text and resend button, and wires the entry so
// that a complete code posts itself. The countdowns are not started here but by the first render
// that is not loading.
OtpFieldWidget::OtpFieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit, bloc::Clock& clock)
    : FieldWidget(std::move(field), cubit)
    , m_clock(clock)
    , m_entry(new OtpCellsEdit(static_cast<int>(field_rules::otpLength(m_field)), this))
    , m_resendLabel(new QLabel(this))
    , m_resendButton(new pym_ui::PymFlatButton({}, pym_ui::palette::kPrimary, this))
    , m_resendCodeIn(cubit.textConfig().resendCodeInText)
{
    auto* hint = new QLabel(qs(textOf(m_field.placeholder).value_or("")), this);
    hint->setTextFormat(Qt::PlainText);
    layout()->addWidget(hint);
    const Attributes* a = attributesOf(m_field);
    if (a && a->actionButton) {
        auto* link = new pym_ui::PymFlatButton(qs(a->actionButton->text.getLocaleName().value_or(cubit.textConfig().buttonText)),
                                               pym_ui::palette::kPrimary, this);
        link->setFlat(true);
        link->setStyleSheet(kLinkStyle);
        link->setCursor(Qt::PointingHandCursor);
        // The handler keeps its own copy, since the pointer above leads into m_field, whose
        // attributes may change while the link exists.
        const ButtonModel button = *a->actionButton;
        connect(link, &QPushButton::clicked, this, [this, button] {
            if (!m_cubit)
                return;
            // An action that yields no function makes the press do nothing.
            if (const auto action = UiHelper::onTapForAction(button, m_cubit->closeTop(), m_cubit.data()))
                action();
        });
        layout()->addWidget(link);
    }
    const auto length = static_cast<int>(field_rules::otpLength(m_field));
    static_cast<QVBoxLayout*>(layout())->addSpacing(26);
    m_entry->setAccessibleName(qs(cubit.textConfig().oneTimeCodeName));
    layout()->addWidget(m_entry);
    static_cast<QVBoxLayout*>(layout())->addSpacing(14);
    m_resendLabel->setAlignment(Qt::AlignCenter);
    layout()->addWidget(m_resendLabel);
    m_resendButton->setFlat(true);
    m_resendButton->setStyleSheet(kLinkStyle);
    m_resendButton->setCursor(Qt::PointingHandCursor);
    const std::string& resendText = cubit.textConfig().resendCodeText;
    m_resendButton->setText(qs(a && a->resendCodeModel ? textOf(a->resendCodeModel->resendButtonText).value_or(resendText)
                                                       : resendText));
    layout()->addWidget(m_resendButton);
    connect(m_resendButton, &QPushButton::clicked, this, [this] {
        if (!m_cubit)
            return;
        if (m_field.attributes && m_field.attributes->resendCodeModel)
            m_field.attributes->resendCodeModel = m_field.attributes->resendCodeModel->copyWith();
        m_cubit->updateFieldJson(m_field);
        m_cubit->resendOtp();
    });
    // Callers must have tested m_cubit. The code is stored in m_field.value first: it is what gets
    // posted, and also the mark by which the next edit recognises a code already sent. The
    // remaining seconds are empty until a countdown has reported.
    const auto send = [this](const QString& code) {
        m_field.value = code.toStdString();
        m_cubit->setOtpResendRemTime(m_resendSeconds);
        m_cubit->setOtpSessionRemTime(m_sessionSeconds);
        m_cubit->start(m_cubit->submit({m_field})); // nothing while a post is on its way
    };
    // With a length of 6, the sixth digit posts "123456". Replacing a digit by the same one posts
    // nothing, as the value still matches; deleting one resets the value, so typing it again posts
    // anew.
    connect(m_entry, &QLineEdit::textEdited, this, [this, length, send](const QString& text) {
        const QString code = text.trimmed().remove(QLatin1Char('_'));
        if (code.size() != length) {
            m_field.value.reset(); // a code completed again is a new press
            return;
        }
        // one post per complete code: the form that answers it brings a new control
        if (!m_cubit || m_field.value == code.toStdString())
            return;
        send(code);
    });
    // The page has no button: where the post of a complete code failed and the form was kept,
    // Enter (or the last digit typed again) is the press that sends it again.
    connect(m_entry, &QLineEdit::returnPressed, this, [this, length, send] {
        // The validator accepts shorter codes too, so Enter arrives for an incomplete one and the
        // length has to be tested here. The stored value is not compared, which lets the same code
        // go out twice.
        const QString code = m_entry->text().trimmed().remove(QLatin1Char('_'));
        if (m_cubit && code.size() == length)
            send(code);
    });
}

// Besides checking, it hands the holder the resend seconds left, or 0 when no countdown has
// reported yet. An optional field passes even with an incomplete code.
bool OtpFieldWidget::validate()
{
    if (m_cubit)
        m_cubit->setOtpResendRemTime(m_resendSeconds.value_or(0));
    const QString code = m_entry->text().remove(QLatin1Char('_')).trimmed();
    if (static_cast<std::size_t>(code.size()) == field_rules::otpLength(m_field))
        return true;
    const Attributes* a = attributesOf(m_field);
    return a && a->optional.value_or(false);
}

void OtpFieldWidget::retire(std::unique_ptr<CustomCountdown>& countdown)
{
    if (!countdown)
        return;
    // Its own timer slot may be on the stack (a countdown's end redraws this field): stopped
    // now, freed once that slot has returned, or with the field at the latest.
    countdown->stop();
    // release leaves the caller's pointer null, so a new countdown can be assigned without
    // deleting the old one at once; the field owns the old one until deleteLater takes effect.
    CustomCountdown* retired = countdown.release();
    retired->setParent(this);
    retired->deleteLater();
}

// Starts the resend countdown and, unless the code is disabled or expired, the session countdown.
// Times carried in the state win over the form's own, so a new control can go on counting where
// the last one stopped.
void OtpFieldWidget::restartCountdowns(const HeadlessV2State& state)
{
    const Attributes* a = attributesOf(m_field);
    const auto resendText = a && a->resendCodeModel ? textOf(a->resendCodeModel->resendTimerText) : std::nullopt;
    const std::string prefix = resendText.value_or(m_resendCodeIn);
    std::int64_t resend = state.otpDisabled ? state.otpDisabledRemTime : state.otpResendRemTime;
    // With 40 seconds in the state the count starts at 40; with 0 it takes the form's timer, or 90
    // without one. While the code is disabled, the disabled time is used even if it is 0.
    if (!state.otpDisabled && resend == 0)
        resend = a && a->resendCodeModel && a->resendCodeModel->timer ? *a->resendCodeModel->timer : 90;
    // Set at once, so the label has its text before the countdown first reports.
    m_resendLabel->setText(qs(field_rules::resendCountdownText(prefix, resend)));
    retire(m_resendCountdown);
    // The callbacks run after this method has returned, so they hold a copy of the prefix and go
    // through members for the rest.
    m_resendCountdown = std::make_unique<CustomCountdown>(
        m_clock, resend,
        [this, prefix](std::int64_t left) {
            m_resendSeconds = left;
            m_resendLabel->setText(qs(field_rules::resendCountdownText(prefix, left)));
        },
        [this] {
            if (m_cubit)
                m_cubit->enableResendButton();
        },
        state.otpDisabled ? "Disable" : "Resend");
    // The same order of choice: the state's time if it is not 0, then the form's expiry, then 300
    // seconds.
    std::int64_t session = state.otpSessionRemTime != 0 ? state.otpSessionRemTime : (a && a->otpExpiry ? *a->otpExpiry : 300);
    if (state.otpDisabled || state.otpExpired)
        return;
    retire(m_sessionCountdown);
    m_sessionCountdown = std::make_unique<CustomCountdown>(
        m_clock, session, [this](std::int64_t left) { m_sessionSeconds = left; },
        [this] {
            if (m_cubit)
                m_cubit->sessionExpired();
            // With the cells empty, Enter has no complete code left to send.
            m_entry->clear();
        },
        "Session");
}

// The resend button and the countdown text take turns in the same place, and both are hidden while
// loading. The entry is enabled or disabled before the last step, which gives it the keyboard only
// if it can be used.
void OtpFieldWidget::render(const HeadlessV2State& state)
{
    const bool resendShown = state.showOtpResendButton;
    m_resendButton->setVisible(!state.isLoading && resendShown);
    m_resendLabel->setVisible(!state.isLoading && !resendShown);
    m_entry->setEnabled(!state.otpDisabled && !state.otpExpired);
    if (!m_started && !state.isLoading) {
        // Set before the countdowns start, because one that ends at once can redraw this field;
        // the nested render must not start them again.
        m_started = true;
        restartCountdowns(state);
    }
    // Once the button is offered there is nothing left to count. Later renders find the pointer
    // null and do nothing here.
    if (resendShown)
        retire(m_resendCountdown);
    // Unlike a text entry, the code takes the keyboard at each free render, not only when the form
    // has just become free.
    if (!busy(state) && m_entry->isEnabled())
        m_entry->setFocus();
}

// Runs the form's own action button, or a plain submit when the field brings none. The field's
// value is not an answer here but chooses the look.
ButtonFieldWidget::ButtonFieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit)
    : FieldWidget(std::move(field), cubit), m_button(new pym_ui::PymFlatButton({}, pym_ui::palette::kPrimary, this))
{
    const Attributes* a = attributesOf(m_field);
    if (a && a->actionButton) {
        m_model = *a->actionButton;
    } else {
        m_model.action = ButtonAction::submit;
    }
    m_button->setText(qs(m_model.text.getLocaleName().value_or(cubit.textConfig().buttonText)));
    m_button->setFlat(m_field.value != "outlined");
    m_button->setStyleSheet(m_field.value == "outlined" ? kOutlinedStyle : kLinkStyle);
    m_button->setCursor(Qt::PointingHandCursor);
    layout()->addWidget(m_button);
    layout()->setAlignment(m_button, Qt::AlignHCenter);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!m_cubit)
            return;
        // The field goes along with the action, which the link of the code field does not do.
        if (const auto action = UiHelper::onTapForAction(m_model, m_cubit->closeTop(), m_cubit.data(), &m_field))
            action();
    });
}

void ButtonFieldWidget::render(const HeadlessV2State& state)
{
    // Only the outlined look follows the state here. An outlined submit button waits until
    // isNextButtonEnabled is true; one with another action is open as soon as nothing is loading.
    if (m_field.value == "outlined")
        m_button->setEnabled(!state.isLoading && (m_model.action != ButtonAction::submit || state.isNextButtonEnabled));
}

CheckboxFieldWidget::CheckboxFieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit)
    : FieldWidget(std::move(field), cubit)
{
    auto* box = new QCheckBox(qs(textOf(m_field.name).value_or(cubit.textConfig().checkboxText)), this);
    box->setChecked(m_field.isClicked.value_or(false));
    layout()->addWidget(box);
    // Connected after setChecked, so the first state is not written back: a field that came
    // without an answer keeps none until the user toggles the box. isClicked then reads the answer
    // from the model.
    connect(box, &QCheckBox::toggled, this, [this](bool on) { m_field.isClicked = on; });
}

} // namespace headless_v2
