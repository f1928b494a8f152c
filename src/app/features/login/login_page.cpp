/*
 * Builds the sign-in form and keeps it in step with LoginState. Input goes one way: a control's
 * signal becomes an event on the bloc the page owns, and the state the bloc publishes comes back
 * through render(), which updates the button, the warning, the PIN field and the dropdown. Choices
 * that belong to other pages leave as signals instead. The dropdown is the one control made anew
 * during the page's life, whenever the user list differs from the list it was built for.
 */
#include "app/features/login/login_page.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_secure_text_field.h"
#include "pym_ui/pym_text.h"
#include "pym_ui/pym_username_dropdown.h"

#include <QTimer>
#include <QVBoxLayout>

namespace login {

const char* trustIconFor(const QString& osLocaleName)
{
    // Takes the part before the first underscore, so "fr_CH" gives "fr". A name without an
    // underscore is compared whole, and whatever matches neither language, an empty name included,
    // gets the common icon.
    const QString language = osLocaleName.section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("it"))
        return "assets/commons/trust_icon_it.svg";
    if (language == QLatin1String("fr"))
        return "assets/commons/trust_icon_fr.svg";
    return "assets/commons/trust_icon.svg";
}

namespace {

// A free function that works from its arguments alone, because it runs in the base class
// initializer, before the page's own members exist.
pym_ui::HeaderOptions headerOptions(const screen_frame::ScreenLook& look, const QString& osLocaleName)
{
    pym_ui::HeaderOptions header;
    header.leftPicture = look.image(trustIconFor(osLocaleName));
    header.leftAccessibleName = QStringLiteral("trust");
    header.rightPicture = look.image("assets/commons/setting.svg");
    header.rightAccessibleName = QStringLiteral("settings");
    header.titleShown = false;
    header.background = look.primaryLight;
    return header;
}

} // namespace

LoginPage::LoginPage(const screen_frame::ScreenLook& look, const LoginPageOptions& options,
                     std::unique_ptr<LoginBloc> bloc, QWidget* parent)
    : screen_frame::ScreenFrame(look, headerOptions(look, options.osLocaleName), parent)
    , m_bloc(std::move(bloc))
    , m_look(look)
    , m_dropdownSlot(new QVBoxLayout)
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.loginScreen_labelLogin());
    connect(header(), &pym_ui::PymHeader::rightTapped, this, [this] {
        dismissChoice();
        emit settingsRequested();
    });

    addLabel(texts.activationScreen_labelUsername());
    m_dropdownSlot->setContentsMargins(0, 0, 0, 0);
    body()->addLayout(m_dropdownSlot);
    // Reads the bloc's state and fills m_dropdownSlot, so both must be set up before this call.
    buildDropdown();

    addLabel(texts.createNewPinScreen_labelPin());
    m_pin = new pym_ui::PymSecureTextFieldWrapper(look.image("assets/commons/eye.svg"),
                                                  look.image("assets/commons/hide.svg"), texts.loginScreen_enterYourPin(),
                                                  this);
    m_pin->field()->setAccessibleName(texts.createNewPinScreen_labelPin());
    connect(m_pin, &pym_ui::PymSecureTextFieldWrapper::changed, this,
            [this](const QStringList& pin) { m_bloc->add(UpdatePinEvent{pin}); });
    // Submitting from the field bypasses the login button, so the empty PIN that disables the
    // button has to be refused here as well.
    connect(m_pin, &pym_ui::PymSecureTextFieldWrapper::submitted, this, [this] {
        if (!m_bloc->state().safePin.isEmpty())
            login();
    });
    body()->addWidget(m_pin);

    // The warning is optional: without a factory m_warning stays null, which render() checks for.
    // The widget starts hidden and belongs to the page from here on.
    if (options.updateWarning) {
        m_warning = options.updateWarning();
        m_warning->setParent(this);
        m_warning->setVisible(false);
        body()->addWidget(m_warning);
    }
    auto* forgot = new pym_ui::PymPrimaryTextLink(texts.loginScreen_forgotPin(), look.primary, 12,
                                                  Qt::AlignLeft | Qt::AlignVCenter, this);
    connect(forgot, &pym_ui::PymPrimaryTextLink::tapped, this, &LoginPage::forgotPinRequested);
    body()->addWidget(forgot);
    body()->addSpacing(12);

    pym_ui::PrimaryButtonOptions buttonOptions = look.wideButton();
    buttonOptions.buttonTextSize = 14;
    // Matches the empty field at the start; render() enables the button once a state has a PIN.
    buttonOptions.isDisabled = true;
    m_login = new pym_ui::PymPrimaryButton(texts.loginScreen_labelLogin(), buttonOptions, this);
    connect(m_login, &pym_ui::PymPrimaryButton::tapped, this, [this] {
        dismissChoice();
        login();
    });
    body()->addWidget(m_login);
    body()->addStretch(1);

    // Subscribed after the controls are made, since render() uses m_login, m_pin and m_dropdown
    // without a null check.
    bloc::listen(*m_bloc, this, [this](const LoginState& state) { render(state); });
    setFocusOnShow(m_pin->field());
}

LoginPage::~LoginPage()
{
    // the controls outlive the holder by a moment: nothing they report may reach it
    m_pin->disconnect(this);
    if (m_dropdown)
        m_dropdown->disconnect(this);
    // Members are destroyed before the QWidget base deletes the child controls, which is why the
    // signals are cut first and the bloc is closed while it still exists.
    m_bloc->close();
}

// Replaces the whole dropdown, as its labels are given at construction. m_shownUsers records the
// list behind those labels: render() compares against it to see whether a rebuild is due, and the
// selection handler looks users up in it.
void LoginPage::buildDropdown()
{
    const app::QS texts = app::QS::current();
    const LoginState& state = m_bloc->state();
    m_shownUsers = state.usersList;
    const QStringList labels = userLabels(state.usersList);
    QString selected;
    for (std::size_t i = 0; i < state.usersList.size(); ++i) {
        // An entry is the selected one only if id and tenant both match, because the same id can
        // occur under two tenants.
        if (state.usersList[i]->userId == state.selectedUser->userId &&
            state.usersList[i]->tenantId == state.selectedUser->tenantId)
            selected = labels[static_cast<qsizetype>(i)];
    }
    // The selected user is not in the list (or the list is empty): show the bare id rather than
    // nothing.
    if (selected.isEmpty())
        selected = QString::fromStdString(state.selectedUser->userId);
    // Null on the first call, where delete does nothing. Later the old widget leaves the layout as
    // it is deleted, so the slot holds one dropdown at a time.
    delete m_dropdown;
    m_dropdown = new pym_ui::PymUsernameDropdown(
        labels, selected, m_look.image("assets/commons/account.svg"),
        pym_ui::MenuListItem{texts.multipleAccountView_labelCreateNewAccount(), m_look.image("assets/commons/plus.svg")},
        pym_ui::MenuListItem{texts.multipleAccountView_edit(), m_look.image("assets/commons/icon_edit.svg")},
        m_look.primary, this);
    m_dropdown->setAccessibleName(texts.activationScreen_labelUsername());
    m_dropdown->setSelectedMarkName(texts.userList_selected());
    connect(m_dropdown, &pym_ui::PymUsernameDropdown::userSelected, this, [this](const QString& label) {
        // the label names one entry: the id, or the id and tenant where ids repeat
        const QStringList labels = userLabels(m_shownUsers);
        // There is one label per user, in the same order, so the label's position is also the
        // user's position in m_shownUsers. An unknown label gives -1 and is ignored.
        const qsizetype i = labels.indexOf(label);
        if (i < 0)
            return;
        const UserDetailsPtr& user = m_shownUsers[static_cast<std::size_t>(i)];
        m_bloc->add(UpdateUsernameEvent{user->userId, user->tenantId});
    });
    connect(m_dropdown, &pym_ui::PymUsernameDropdown::actionChosen, this, [this](int number) {
        // Numbers follow the order of the two menu items passed to the constructor above: 0 is the
        // new account, anything else is edit.
        if (number == 0)
            emit addUserRequested();
        else
            emit editUsersRequested();
    });
    m_dropdownSlot->addWidget(m_dropdown);
}

void LoginPage::render(const LoginState& state)
{
    m_login->setIsDisabled(state.safePin.isEmpty());
    if (m_warning)
        m_warning->setVisible(state.updateNecessary);
    if (state.clearPin) {
        // answered first: emptying the field reports a new (empty) PIN, which must not
        // find the request still open
        m_bloc->add(ResetPinStateEvent{});
        // The field reports the change as an UpdatePinEvent, so the bloc learns of the empty PIN
        // the same way as of a typed one.
        m_pin->clearSecret();
        focusNowAndOnReturn(m_pin->field());
        return;
    }
    // The rebuild also picks the selected user, so the loop below is needed only while the list
    // stays the same.
    if (state.usersList != m_shownUsers) {
        buildDropdown();
        return;
    }
    const QStringList labels = userLabels(state.usersList);
    for (std::size_t i = 0; i < state.usersList.size(); ++i) {
        if (state.usersList[i] == state.selectedUser)
            m_dropdown->setSelected(labels[static_cast<qsizetype>(i)]);
    }
}

// Sends the PIN and user held in the bloc's state, not what the controls show. It does not check
// for an empty PIN: the callers do, by the test on submit and by the disabled button.
void LoginPage::login()
{
    m_bloc->add(LoginWithPinEvent{m_bloc->state().safePin, m_bloc->state().selectedUser});
}

void LoginPage::dismissChoice()
{
    if (m_dropdown)
        m_dropdown->setOpen(false);
    // focusWidget() is null when no child has taken the focus.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

// Qt passes on presses that no child accepted, so a press beside the controls closes the list and
// drops the focus.
void LoginPage::mousePressEvent(QMouseEvent* event)
{
    dismissChoice();
    screen_frame::ScreenFrame::mousePressEvent(event);
}

} // namespace login
