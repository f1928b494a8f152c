/*
 * Lays out the three PIN fields and connects them to the bloc the page owns. Each field reports
 * its entry as an event, Enter leads from field to field and finally starts the change, and
 * render() turns the emitted states into the button's condition and the emptying of the fields.
 * The bloc goes away before the child widgets do, which is why the destructor first cuts the
 * fields' connections.
 */
#include "app/features/change_pin/change_pin_page.h"

#include "app/features/set_new_pin/set_new_pin_page.h"
#include "app/generated/qt/qs.h"
#include "pym_ui/pym_secure_text_field.h"

#include <QTimer>
#include <QVBoxLayout>

namespace change_pin {

ChangePinPage::ChangePinPage(const screen_frame::ScreenLook& look, std::unique_ptr<ChangePinBloc> bloc, QWidget* parent)
    : screen_frame::ScreenFrame(look, look.backCloseHeader(app::QS::current().changePinScreen_changePinHeaderText(), true), parent)
    , m_bloc(std::move(bloc))
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.changePinScreen_changePinHeaderText());
    connect(header(), &pym_ui::PymHeader::leftTapped, this, &ChangePinPage::backRequested);
    connect(header(), &pym_ui::PymHeader::rightTapped, this, &ChangePinPage::closeRequested);
    const QByteArray eye = look.image("assets/commons/eye.svg");
    const QByteArray hide = look.image("assets/commons/hide.svg");
    // Adds the label and its field to the body at once, so the order of the calls is the order on
    // the page. The captures by reference are fine because the lambda is used only inside this
    // constructor.
    auto field = [&](const QString& label, const QString& hint) {
        addLabel(label);
        auto* f = new pym_ui::PymSecureTextFieldWrapper(eye, hide, hint, this);
        f->field()->setAccessibleName(label);
        body()->addWidget(f);
        return f;
    };
    m_current = field(texts.changePinScreen_changePinCurrentPinFieldLabel(),
                      texts.changePinScreen_changePinCurrentPinFieldPlaceholder());
    body()->addSpacing(8);
    // Placed between the current and the new PIN, directly above the entry it belongs to.
    body()->addWidget(new set_new_pin::PinValidationHint(look.primary, this));
    m_new = field(texts.changePinScreen_changePinNewPinFieldLabel(), texts.changePinScreen_changePinNewPinFieldPlaceholder());
    m_confirm = field(texts.changePinScreen_changePinConfirmPinFieldLabel(),
                      texts.changePinScreen_changePinConfirmPinFieldPlaceholder());
    // Each report carries the field's whole entry, so the bloc replaces its list and never appends
    // to it.
    connect(m_current, &pym_ui::PymSecureTextFieldWrapper::changed, this,
            [this](const QStringList& pin) { m_bloc->add(UpdateCurrentPinEvent{pin}); });
    connect(m_new, &pym_ui::PymSecureTextFieldWrapper::changed, this,
            [this](const QStringList& pin) { m_bloc->add(UpdateNewPinEvent{pin}); });
    connect(m_confirm, &pym_ui::PymSecureTextFieldWrapper::changed, this,
            [this](const QStringList& pin) { m_bloc->add(UpdateConfirmPinEvent{pin}); });
    connect(m_current, &pym_ui::PymSecureTextFieldWrapper::submitted, m_new->field(), qOverload<>(&QWidget::setFocus));
    connect(m_new, &pym_ui::PymSecureTextFieldWrapper::submitted, m_confirm->field(), qOverload<>(&QWidget::setFocus));
    // Enter in the last field bypasses the button, so the entries are checked here; change()
    // itself checks nothing.
    connect(m_confirm, &pym_ui::PymSecureTextFieldWrapper::submitted, this, [this] {
        if (m_bloc->canChange())
            change();
    });
    m_change = addFooterButton(texts.changePinScreen_changePinButtonText(), true);
    connect(m_change, &pym_ui::PymPrimaryButton::tapped, this, &ChangePinPage::change);
    bloc::listen(*m_bloc, this, [this](const ChangePinState& state) { render(state); });
    // A zero timer waits for the event loop, when the constructor has finished. It is bound to the
    // field, so nothing runs if the field is destroyed first.
    QTimer::singleShot(0, m_current->field(), qOverload<>(&QWidget::setFocus));
}

// m_bloc is a member and is destroyed before the base class deletes the child fields. A field that
// reported a change during that time would call a handler that uses the dead bloc, so their
// connections to the page are cut first. The bloc is closed while it still exists.
ChangePinPage::~ChangePinPage()
{
    m_current->disconnect(this);
    m_new->disconnect(this);
    m_confirm->disconnect(this);
    m_bloc->close();
}

void ChangePinPage::change()
{
    // Both PINs are taken from the current state, the one the bloc's checks read, so what is
    // checked is what is sent.
    m_bloc->add(ChangeUserPinEvent{m_bloc->state().currentPin, m_bloc->state().newPin});
}

void ChangePinPage::render(const ChangePinState& state)
{
    m_change->setIsDisabled(state.currentPin.isEmpty() || state.newPin.isEmpty() || state.confirmPin.isEmpty());
    // An update event copies the state with its flag. Were the fields emptied ahead of the reset,
    // the resulting states would still ask for clearing and lead back into this branch.
    if (state.clearPin) {
        m_bloc->add(ResetPinStateEvent{}); // first: emptying the fields reports new entries
        m_current->clearSecret();
        m_new->clearSecret();
        m_confirm->clearSecret();
        focusNowAndOnReturn(m_current->field());
    }
}

} // namespace change_pin
