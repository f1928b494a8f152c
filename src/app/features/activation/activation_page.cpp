/*
 * Builds the activation form and ties its two inputs to the bloc the page owns. A user's edit is
 * first rewritten in the field itself, then the field's text goes to the bloc as an event, and the
 * emitted state comes back through render(), which sets the continue button and carries out
 * clearing requests. Leaving the page is not done here: the button, the links and the header icon
 * end in signals for the caller.
 */
#include "app/features/activation/activation_page.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_input_fields.h"
#include "pym_ui/pym_text.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace activation {

namespace {

// Only the right-hand icon and its accessible name depend on the flow. A tap on either icon raises
// the same headerIconTapped signal, so the caller must know which flow it opened.
pym_ui::HeaderOptions headerOptions(const screen_frame::ScreenLook& look, bool isAddUserFlow)
{
    pym_ui::HeaderOptions header;
    header.leftShown = false;
    header.title = app::QS::current().multipleAccountView_labelCreateNewAccount();
    header.background = look.primaryLight;
    header.rightPicture = look.image(isAddUserFlow ? "assets/commons/close_square.svg" : "assets/commons/setting.svg");
    header.rightAccessibleName = isAddUserFlow ? QStringLiteral("close") : QStringLiteral("settings");
    return header;
}

// Applies a rewrite rule to a line edit after every edit, keeping the caret where the
// kept characters before it end.
void keepRewritten(QLineEdit* edit, QString (*rule)(const QString&))
{
    // textEdited is raised by the user's edits and not by setText(), so the rewrite below doesn't
    // call this handler again. textChanged is raised by both, which is how the rewritten text
    // reaches the bloc.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, rule](const QString& text) {
        const QString rewritten = rule(text);
        // An unchanged text is left alone, because setText() would move the caret to the end and
        // drop the undo history.
        if (rewritten == text)
            return;
        // Worked out before setText() moves the caret. With white space removed, "12 34" and the
        // caret at 3 gives the rule "12 ", which becomes "12", so the caret lands at 2, still in
        // front of the "3".
        const int caret = static_cast<int>(rule(text.left(edit->cursorPosition())).size());
        edit->setText(rewritten);
        edit->setCursorPosition(caret);
    });
}

} // namespace

ActivationPage::ActivationPage(const screen_frame::ScreenLook& look, const ActivationPageOptions& options, QWidget* parent)
    : ScreenFrame(look, headerOptions(look, options.isAddUserFlow), parent)
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.multipleAccountView_labelCreateNewAccount());
    connect(header(), &pym_ui::PymHeader::rightTapped, this, &ActivationPage::headerIconTapped);

    addLabel(texts.activationScreen_labelUsername());
    pym_ui::TextInputOptions userOptions;
    userOptions.hint = texts.activationScreen_enterUsername();
    userOptions.autofocus = true;
    m_username = new pym_ui::PymTextInputField(userOptions, this);
    m_username->setAccessibleName(texts.activationScreen_labelUsername());
    m_username->setMaxLength(kUsernameMaxLength);
    keepRewritten(m_username, &activation::usernameInput);
    // Reads the field rather than the signal's argument, so the event carries the text as it
    // stands after a rewrite.
    connect(m_username, &QLineEdit::textChanged, this,
            [this](const QString&) { m_bloc.add(UpdateUsernameEvent{m_username->text()}); });
    body()->addWidget(m_username);

    addLabel(texts.activationScreen_labelActivationCode());
    pym_ui::TextInputOptions codeOptions;
    codeOptions.hint = texts.activationScreen_enterActivationCode();
    m_code = new pym_ui::PymPasswordInputField(look.image("assets/commons/eye.svg"), look.image("assets/commons/hide.svg"),
                                               codeOptions, this);
    m_code->lineEdit()->setAccessibleName(texts.activationScreen_labelActivationCode());
    // The limit applies to the text as typed or pasted, before the rewrite, so white space that is
    // about to be removed counts towards it.
    m_code->lineEdit()->setMaxLength(kActivationCodeMaxLength);
    keepRewritten(m_code->lineEdit(), &withoutWhiteSpace);
    connect(m_code->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString&) { m_bloc.add(UpdateActivationCodeEvent{m_code->text()}); });
    connect(m_code, &pym_ui::PymPasswordInputField::submitted, this, &ActivationPage::goOn);
    connect(m_username, &QLineEdit::returnPressed, m_code->lineEdit(), qOverload<>(&QWidget::setFocus));
    body()->addWidget(m_code);

    if (options.showUpdateNecessaryWarning && options.updateWarning)
        body()->addWidget(options.updateWarning());

    body()->addSpacing(12);
    m_branded = new pym_ui::PymPrimaryTextLink(texts.activationScreen_getActivationCode(), look.primary, 12,
                                               Qt::AlignCenter, this);
    connect(m_branded, &pym_ui::PymPrimaryTextLink::tapped, this, &ActivationPage::brandedFlowRequested);
    body()->addWidget(m_branded);
    m_support = new pym_ui::PymPrimaryTextLink(texts.activationScreen_contactSupport(), look.primary, 12,
                                               Qt::AlignCenter, this);
    connect(m_support, &pym_ui::PymPrimaryTextLink::tapped, this, &ActivationPage::supportRequested);
    body()->addWidget(m_support);

    // Starts disabled, since both texts are empty; render() enables it once the state holds both.
    m_continue = addFooterButton(texts.activationScreen_labelContinue(), true);
    connect(m_continue, &pym_ui::PymPrimaryButton::tapped, this, &ActivationPage::goOn);

    bloc::listen(m_bloc, this, [this](const ActivationState& state) { render(state); });
    setFocusOnShow(m_username); // unless the code field was asked to take it (coming back)
}

void ActivationPage::render(const ActivationState& state)
{
    // The same condition as canContinue(), taken from the state being rendered.
    m_continue->setIsDisabled(state.username.isEmpty() || state.activationCode.isEmpty());
    if (state.clearActivationCode) {
        // The reset must be added before the field is emptied. Emptying raises textChanged and so
        // adds an update event, whose state is a copy of the current one; with the flag still up,
        // that state would ask for clearing once more.
        m_bloc.add(ResetActivationCodeStateEvent{});
        m_code->lineEdit()->clear();
        focusNowAndOnReturn(m_code->lineEdit());
    }
}

void ActivationPage::goOn()
{
    // Submitting the code field leads here without passing the button, so its disabled state is no
    // protection and the texts are checked again.
    if (m_bloc.canContinue())
        emit continueRequested();
}

} // namespace activation
