/*
 * Builds the page for choosing a PIN and connects it to its holder in a loop: the fields report
 * their entries as events, and the states that follow come back through render, which switches the
 * button and serves the clearing request. An activation starts from the footer button or from
 * submitting the second field, and both ways end in the same method. The page owns the holder, so
 * its destructor has to cut the fields' signals before the holder goes.
 */
#include "app/features/set_new_pin/set_new_pin_page.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_secure_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace set_new_pin {

PinValidationHint::PinValidationHint(const QColor& tint, QWidget* parent) : QWidget(parent)
{
    const app::QS texts = app::QS::current();
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("pinHint"));
    QColor fill = tint;
    // An alpha of 30 out of 255 leaves about 12 % of the tint. The name needs HexArgb to keep it:
    // the tint #144b3c becomes #1e144b3c, while the plain name would drop the alpha and fill the
    // box solidly.
    fill.setAlpha(30);
    box->setStyleSheet(QStringLiteral("#pinHint { background: %1; border-radius: 8px; }").arg(fill.name(QColor::HexArgb)));
    auto* label = new QLabel(box);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // our own catalogue texts, escaped
    label->setText(texts.createNewPinScreen_yourPinMustBeAtLeast().toHtmlEscaped() + QStringLiteral("<b>") +
                   texts.createNewPinScreen_eightDigits().toHtmlEscaped() + QStringLiteral("</b>") +
                   texts.createNewPinScreen_withMinimumOf().toHtmlEscaped() + QStringLiteral("<b>") +
                   texts.createNewPinScreen_threeDifferentDigits().toHtmlEscaped() + QStringLiteral("</b>"));
    // The same four pieces without tags or escaping, so that a screen reader gets plain words.
    // Neither join adds spaces, so any space between two pieces has to come from the texts.
    label->setAccessibleName(texts.createNewPinScreen_yourPinMustBeAtLeast() + texts.createNewPinScreen_eightDigits() +
                             texts.createNewPinScreen_withMinimumOf() + texts.createNewPinScreen_threeDifferentDigits());
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->addWidget(label);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
}

SetNewPinPage::SetNewPinPage(const screen_frame::ScreenLook& look, const SetNewPinPageOptions& options,
                             std::unique_ptr<SetNewPinBloc> bloc, QWidget* parent)
    : screen_frame::ScreenFrame(look, look.backCloseHeader(app::QS::current().createNewPinScreen_createNewPin(), options.showBackIcon), parent)
    , m_bloc(std::move(bloc))
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.createNewPinScreen_createNewPin());
    connect(header(), &pym_ui::PymHeader::leftTapped, this, &SetNewPinPage::backTapped);
    connect(header(), &pym_ui::PymHeader::rightTapped, this, &SetNewPinPage::closeTapped);

    body()->addWidget(new PinValidationHint(look.primary, this));
    body()->addSpacing(8);
    addLabel(texts.createNewPinScreen_labelPin());
    const QByteArray eye = look.image("assets/commons/eye.svg");
    const QByteArray hide = look.image("assets/commons/hide.svg");
    m_newPin = new pym_ui::PymSecureTextFieldWrapper(eye, hide, texts.createNewPinScreen_enterNewPin(), this);
    m_newPin->field()->setAccessibleName(texts.createNewPinScreen_labelPin());
    body()->addWidget(m_newPin);
    addLabel(texts.createNewPinScreen_confirmPinLabel());
    m_confirm = new pym_ui::PymSecureTextFieldWrapper(eye, hide, texts.createNewPinScreen_confirmPin(), this);
    m_confirm->field()->setAccessibleName(texts.createNewPinScreen_confirmPinLabel());
    body()->addWidget(m_confirm);

    // This connection and the next have the page as receiver, which is what lets the destructor
    // cut them with disconnect(this).
    connect(m_newPin, &pym_ui::PymSecureTextFieldWrapper::changed, this,
            [this](const QStringList& pin) { m_bloc->add(UpdateNewPinEvent{pin}); });
    connect(m_confirm, &pym_ui::PymSecureTextFieldWrapper::changed, this,
            [this](const QStringList& pin) { m_bloc->add(UpdateConfirmPinEvent{pin}); });
    connect(m_newPin, &pym_ui::PymSecureTextFieldWrapper::submitted, m_confirm->field(),
            qOverload<>(&QWidget::setFocus));
    // The disabled button does not stop a submit from the keyboard, so the same condition is
    // checked here.
    connect(m_confirm, &pym_ui::PymSecureTextFieldWrapper::submitted, this, [this] {
        if (m_bloc->canActivate())
            activate();
    });

    // Starts disabled because both entries are empty at first; render switches it from then on.
    m_activate = addFooterButton(texts.createNewPinScreen_labelActivate(), true);
    connect(m_activate, &pym_ui::PymPrimaryButton::tapped, this, &SetNewPinPage::activate);
    // Connected after the fields and the button exist, since render uses all three.
    bloc::listen(*m_bloc, this, [this](const SetNewPinState& state) { render(state); });
    // Put off to the next turn of the event loop, because the page is not visible yet while it is
    // being built. With the field as context, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, m_newPin->field(), qOverload<>(&QWidget::setFocus));
}

SetNewPinPage::~SetNewPinPage()
{
    // the fields outlive the holder by a moment: nothing they report may reach it
    m_newPin->disconnect(this);
    m_confirm->disconnect(this);
    m_bloc->close();
}

void SetNewPinPage::activate()
{
    const SetNewPinState& state = m_bloc->state();
    // The event takes its own copies, so edits made later do not change a running activation. The
    // confirmation is not passed along; the holder reads it from its state.
    m_bloc->add(SetNewPinAndActivateEvent{state.username, state.activationCode, state.newPin});
}

void SetNewPinPage::render(const SetNewPinState& state)
{
    m_activate->setIsDisabled(state.newPin.isEmpty() || state.confirmPin.isEmpty());
    if (state.clearPin) {
        // answered first: emptying the fields reports new (empty) entries, which must not
        // find the request still open
        m_bloc->add(ResetPinStateEvent{});
        // With the flag still up, the empty entry reported here would emit another clearing state
        // and lead straight back into this branch.
        m_newPin->clearSecret();
        m_confirm->clearSecret();
        // The user starts again in the first field. A popup that follows takes the focus away, and
        // the stored request brings it back here when the popup closes.
        focusNowAndOnReturn(m_newPin->field());
    }
}

} // namespace set_new_pin
