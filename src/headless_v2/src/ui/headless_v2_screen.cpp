#include "headless_v2/src/ui/headless_v2_screen.h"

#include "headless_v2/src/domain/cubit/ui_helper.h"
#include "headless_v2/src/ui/fields/field_widgets.h"
#include "pym_ui/focus_ring.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_layout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>

namespace headless_v2 {
namespace {

// The bottom button's mark: it sends the form, so it waits for the entries.
constexpr const char* kSendsTheForm = "sendsTheForm";

constexpr int kLogoBand = 250;
constexpr int kLowestLogoBand = 150;

QString qs(const std::optional<std::string>& text)
{
    return QString::fromStdString(text.value_or(""));
}

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

HeadlessV2Screen::HeadlessV2Screen(Inputs inputs, bloc::Clock& clock, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_clock(clock)
{
    setObjectName(QStringLiteral("HeadlessV2Screen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("logoHeader"));
    m_header->setFixedHeight(kLogoBand);
    m_header->setStyleSheet(QStringLiteral(
        "#logoHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #144B3C, stop:1 rgba(20,75,60,212)); }"));
    // the title bar is hidden in this layout, so the band carries the menu and the back
    // button itself (20 from its edges), over the logo
    auto* headerLayout = new QGridLayout(m_header);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    auto* logo = new QLabel(QStringLiteral("VORLEX"), m_header);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("color: white; font-size: 40px; font-weight: 700;"));
    headerLayout->addWidget(logo, 0, 0, 2, 3);
    const QString bandButton = QStringLiteral(
        "QToolButton { color: white; background: transparent; border: none; outline: none; font-size: 16px;"
        " padding: 4px 8px; }");
    if (m_inputs.onBack) {
        auto* back = new QToolButton(m_header);
        back->setStyleSheet(bandButton);
        pym_ui::addFocusRing(back, Qt::white);
        back->setText(QStringLiteral("<"));
        back->setAccessibleName(qs(m_inputs.textConfig.backName));
        connect(back, &QToolButton::clicked, this, [this] { backToHost(); });
        headerLayout->addWidget(back, 0, 0, Qt::AlignLeft | Qt::AlignTop);
        m_hostBack = back;
    }
    if (m_inputs.showMenu) {
        auto* menu = menuButton(m_header);
        menu->setStyleSheet(bandButton);
        pym_ui::addFocusRing(menu, Qt::white);
        headerLayout->addWidget(menu, 0, 2, Qt::AlignRight | Qt::AlignTop);
    }
    headerLayout->setRowStretch(1, 1);
    headerLayout->setColumnStretch(1, 1);
    root->addWidget(m_header);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    m_titleBar->setStyleSheet(QStringLiteral("#titleBar { background: #144B3C; } QLabel { color: white; }"
        " QToolButton { color: white; background: transparent; border: none; outline: none; font-size: 16px;"
        " padding: 4px 8px; }"));
    auto* bar = new QHBoxLayout(m_titleBar);
    m_back = new QToolButton(m_titleBar);
    pym_ui::addFocusRing(m_back, Qt::white);
    m_back->setText(QStringLiteral("<"));
    m_back->setAccessibleName(qs(m_inputs.textConfig.backName));
    m_title = plainLabel(m_titleBar);
    m_title->setStyleSheet(QStringLiteral("font-size: 20px;"));
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    if (m_inputs.showMenu) {
        QToolButton* menu = menuButton(m_titleBar);
        pym_ui::addFocusRing(menu, Qt::white);
        bar->addWidget(menu);
    }
    connect(m_back, &QToolButton::clicked, this, [this] { onBackPressed(m_cubit->state().isLoading); });
    root->addWidget(m_titleBar);

    auto* scroll = new pym_ui::PymScrollArea(this); // Tab goes to the form's entries inside
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 16, 24, 16);
    m_formHeading = plainLabel(body);
    m_formHeading->setAlignment(Qt::AlignCenter);
    m_formHeading->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 800;"));
    m_description = plainLabel(body);
    m_progress = new QLabel(qs(m_inputs.textConfig.loadingText), body);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setAccessibleName(qs(m_inputs.textConfig.loadingName));
    m_fields = new QWidget(body);
    m_fieldsLayout = new QVBoxLayout(m_fields);
    m_fieldsLayout->setContentsMargins(0, 0, 0, 0);
    m_fieldsLayout->setSpacing(14);
    bodyLayout->addWidget(m_formHeading);
    bodyLayout->addWidget(m_description);
    bodyLayout->addWidget(m_progress);
    bodyLayout->addWidget(m_fields);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    m_buttons = new QWidget(this);
    m_buttonsLayout = new QVBoxLayout(m_buttons);
    m_buttonsLayout->setContentsMargins(24, 0, 24, 40);
    m_buttonsLayout->setSpacing(10);
    root->addWidget(m_buttons);

    HeadlessV2Cubit::Params params;
    params.config = m_inputs.config;
    params.service = m_inputs.service;
    params.scope = m_inputs.scope;
    params.closeTop = [this] { closeTop(); };
    params.onSuccess = m_inputs.onSuccess;
    params.onPopupRequest = [this](auto title, auto message, auto actions) {
        showPopup(std::move(title), std::move(message), std::move(actions));
    };
    params.textConfig = m_inputs.textConfig;
    params.requestBytes = m_inputs.requestBytes;
    params.users = m_inputs.users;
    params.onSwitchUser = m_inputs.onSwitchUser;
    params.onAddUser = m_inputs.onAddUser;
    params.onEditUsers = m_inputs.onEditUsers;
    if (m_inputs.onClose)
        params.onLogout = [this] {
            m_inputs.onClose();
            closeTop();
        };
    params.onSubsequentLogin = m_inputs.onRestart;
    params.userIdHeader = m_inputs.userIdHeader;
    params.clock = &m_clock;
    params.makeControl = [this](const FormFieldModel& field, int) -> std::shared_ptr<FieldControl> {
        return FieldWidget::fromFormField(field, *m_cubit, m_clock);
    };
    m_cubit = std::make_unique<HeadlessV2Cubit>(std::move(params));
    bool removing = false;
    connect(m_cubit.get(), &bloc::BlocBase::stateChanged, this, [this, removing]() mutable {
        const auto& state = m_cubit->state();
        if (state.doRemoveAccount && !removing && m_inputs.onRemoveUser)
            m_inputs.onRemoveUser();
        removing = state.doRemoveAccount;
        render();
    });
    render();
    m_cubit->start(m_cubit->getJsonData());
}

QToolButton* HeadlessV2Screen::menuButton(QWidget* parent)
{
    auto* menu = new QToolButton(parent);
    menu->setText(qs(m_inputs.textConfig.menuText));
    menu->setAccessibleName(menu->text());
    menu->setFocusPolicy(Qt::StrongFocus);
    connect(menu, &QToolButton::clicked, this, [this] { m_inputs.showMenu(); });
    return menu;
}

bool HeadlessV2Screen::showsButtons(const HeadlessV2State& state)
{
    return state.showNextButton || state.isFullScreenWithoutFields;
}

bool HeadlessV2Screen::logoLayout() const
{
    const auto& state = m_cubit->state();
    const bool signIn = m_cubit->scope() == JsonFormScope::login || m_cubit->scope() == JsonFormScope::subsequentLogin;
    return state.showHeaderLogo || (state.isLoading && state.forms.empty() && signIn);
}

void HeadlessV2Screen::render()
{
    const auto& state = m_cubit->state();
    const bool logo = logoLayout();
    m_header->setVisible(logo);
    m_titleBar->setVisible(!logo);
    m_title->setText(qs(state.formTitle));
    const bool heading = state.showHeaderLogo && (!qs(state.formTitle).isEmpty() || !qs(state.formDescription).isEmpty());
    m_formHeading->setVisible(heading && !qs(state.formTitle).isEmpty());
    m_formHeading->setText(qs(state.formTitle));
    m_description->setText(qs(state.formDescription));
    m_description->setVisible(!qs(state.formDescription).isEmpty());
    m_progress->setVisible(state.isLoading);
    if (state.isLoading)
        keepKeyboard();
    m_fields->setEnabled(!state.isLoading);
    rebuildForm(state);
    // A field may change the state while it is drawn (a code's countdown that ends at once):
    // the list it came from is replaced then, so the fields are drawn from a copy of it.
    const std::vector<std::shared_ptr<FieldControl>> forms = state.forms;
    for (const auto& control : forms) {
        if (auto* widget = dynamic_cast<FieldWidget*>(control.get()))
            widget->render(state);
    }
    // A button that sends the form waits for its entries; one with an errand of its own (such as
    // "Forgot PIN?") must not wait for the very entry it is there to do without.
    for (auto* button : m_bottomButtons)
        button->setEnabled(!state.isLoading
                           && (state.isNextButtonEnabled || !button->property(kSendsTheForm).toBool()));
    m_buttons->setVisible(showsButtons(state));
}

void HeadlessV2Screen::rebuildForm(const HeadlessV2State& state)
{
    if (state.forms != m_shownControls) {
        pym_ui::PressGuard::noteTurned(*this);
        keepKeyboard();
        for (const auto& control : m_shownControls) {
            if (auto* widget = dynamic_cast<FieldWidget*>(control.get())) {
                m_fieldsLayout->removeWidget(widget);
                m_buttonsLayout->removeWidget(widget);
                widget->hide();
            }
        }
        m_shownControls = state.forms;
        // The application's own question about the page's buttons stands with them, just above
        // the first, lined up with the page's content; where the page shows no buttons, it
        // stays among the fields, where the server put it.
        int questions = 0;
        for (const auto& control : m_shownControls) {
            if (auto* widget = dynamic_cast<FieldWidget*>(control.get())) {
                if (widget->asksAboutTheButtons() && showsButtons(state))
                    m_buttonsLayout->insertWidget(questions++, widget);
                else
                    m_fieldsLayout->addWidget(widget);
                widget->show();
            }
        }
    }
    if (state.formButtons == m_shownButtons)
        return;
    pym_ui::PressGuard::noteTurned(*this);
    for (auto* button : m_bottomButtons) {
        // gone from the page at once; deleted once the press that replaced the form has returned
        m_buttonsLayout->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_bottomButtons.clear();
    m_shownButtons = state.formButtons;
    // a full-screen message shows its first button only; a form without buttons shows none
    const std::size_t count = state.isFullScreenWithoutFields ? std::min<std::size_t>(1, m_shownButtons.size())
                                                              : m_shownButtons.size();
    for (std::size_t i = count; i-- > 0;) {
        const ButtonModel model = m_shownButtons[i];
        auto* button = new pym_ui::PymFlatButton(qs(model.text.getLocaleName().value_or(m_inputs.textConfig.nextText)), Qt::white, m_buttons);
        button->setFlat(false);
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: #144B3C; color: white; border: 3px solid #144B3C; border-radius: 18px;"
            " font-size: 16px; }"
            "QPushButton:disabled { background: #9e9e9e; border-color: #9e9e9e; }"));
        const bool sends = model.action == ButtonAction::submit || model.action == ButtonAction::showPopupAndSubmit
            || !UiHelper::onTapForAction(model, [] {}, m_cubit.get());
        button->setProperty(kSendsTheForm, sends);
        connect(button, &QPushButton::clicked, this, [this, model] {
            if (const auto action = UiHelper::onTapForAction(model, [this] { closeTop(); }, m_cubit.get()))
                action();
            else
                m_cubit->start(m_cubit->validateAndSubmit(m_cubit->state().formFields, m_cubit->state().forms));
        });
        m_buttonsLayout->addWidget(button);
        button->show(); // the layout would only queue it
        m_bottomButtons.push_back(button);
    }
    // Retry in place of a page that could not be had: the keyboard waits there, not on the
    // menu above it, for when the popup that tells why is answered (a window that is not active
    // gives it the keyboard when it is active again)
    if (state.offersRetry && !m_bottomButtons.empty())
        m_bottomButtons.back()->setFocus(Qt::OtherFocusReason);
}

void HeadlessV2Screen::keepKeyboard()
{
    // An entry with the keyboard that is disabled while a request runs, or goes with its form,
    // would hand it on to whatever comes next in the window, or to nothing. The screen keeps it
    // instead, so that Enter presses the next form's main button (keyPressEvent); an entry of
    // the next form may still take it as it renders.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != this && isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
}

QPushButton* HeadlessV2Screen::mainButton() const
{
    // the buttons were made from the last to the first
    if (m_bottomButtons.empty() || !m_buttons->isVisible())
        return nullptr;
    QPushButton* first = m_bottomButtons.back();
    return first->isEnabled() ? first : nullptr;
}

void HeadlessV2Screen::resizeEvent(QResizeEvent* event)
{
    m_header->setFixedHeight(std::clamp(height() / 3, kLowestLogoBand, kLogoBand));
    QWidget::resizeEvent(event);
}

void HeadlessV2Screen::handOver()
{
    m_cubit->handOver();
    for (QToolButton* back : {m_back, m_hostBack}) {
        if (!back)
            continue;
        QSizePolicy keepPlace = back->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true); // the title stays where it stood
        back->setSizePolicy(keepPlace);
        back->hide();
    }
}

bool HeadlessV2Screen::goBack()
{
    if (m_cubit->handedOver())
        return true; // the key is this screen's, and leads nowhere now
    if (m_popup && m_popup->isVisible())
        return false;
    if (!logoLayout()) {
        onBackPressed(m_cubit->state().isLoading);
        return true;
    }
    if (!m_inputs.onBack)
        return false; // the first sign-in page: nowhere to go back to
    backToHost();
    return true;
}

void HeadlessV2Screen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // a held key goes back once; without an arrow the key goes on (a sheet closes)
        if (event->isAutoRepeat() || goBack())
            return;
        QWidget::keyPressEvent(event);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        // a push button outside a dialog leaves Enter to its parent: it presses the button
        // that has the keyboard, or else the main one
        if (auto* focused = qobject_cast<QAbstractButton*>(focusWidget()); focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        if (QPushButton* button = mainButton()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void HeadlessV2Screen::showPopup(std::optional<std::string> title, std::optional<std::string> message,
                                 std::vector<PopupButton> actions)
{
    // a card in the window's middle: no window frame carries the title
    auto* dialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    pym_ui::returnKeyboardOnClose(dialog);
    dialog->setWindowTitle(qs(title));
    dialog->setObjectName(QStringLiteral("headlessPopup"));
    dialog->setStyleSheet(QStringLiteral(
        "#headlessPopup { background: white; border: 1px solid #ADB7CA; }"
        " QPushButton { color: #144B3C; font-size: 16px; font-weight: 600; border: none; padding: 8px 14px;"
        " background: transparent; }"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 8);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* titleLabel = plainLabel(dialog);
    titleLabel->setText(qs(title));
    titleLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFixedWidth(260);
    auto* messageLabel = plainLabel(dialog);
    messageLabel->setText(qs(message));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setFixedWidth(260);
    layout->addWidget(titleLabel);
    layout->addWidget(messageLabel);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const auto& action : actions) {
        auto* button = new pym_ui::PymFlatButton(QString::fromStdString(action.label), pym_ui::palette::kPrimary, dialog);
        const auto press = action.onPressed;
        connect(button, &QPushButton::clicked, dialog, [press] {
            if (press)
                press();
        });
        row->addWidget(button);
        if (action.focused)
            button->setFocus();
    }
    layout->addLayout(row);
    QPointer<HeadlessV2Cubit> holder(m_cubit.get());
    connect(dialog, &QDialog::finished, this, [holder] {
        if (holder)
            holder->resetPopup();
    });
    m_popup = dialog;
    dialog->adjustSize();
    dialog->move(window()->mapToGlobal(window()->rect().center()) - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->show();
}

void HeadlessV2Screen::closeTop()
{
    if (m_popup) {
        m_popup->close();
        return;
    }
    if (m_inputs.onBack)
        backToHost();
}

void HeadlessV2Screen::backToHost()
{
    if (m_cubit->handedOver())
        return;
    // the flow's work stops before the host takes the screen away (at once, or later)
    m_cubit->leave();
    m_inputs.onBack();
}

void HeadlessV2Screen::onBackPressed(bool isLoading)
{
    if (m_cubit->handedOver())
        return;
    if (focusWidget())
        focusWidget()->clearFocus();
    const auto& form = m_cubit->currentForm();
    if (!form && m_inputs.onBack) {
        // no page of the flow has come yet (the SDK may take minutes to give up on the first):
        // nothing to go back to in the flow, and a restart would only wait again
        backToHost();
        return;
    }
    if ((m_cubit->onFirstForm() && isLoading) || !form || !form->backButtonAction) {
        m_cubit->replaceWithFlow(m_inputs.scope);
        return;
    }
    ButtonModel button;
    button.action = *form->backButtonAction;
    const auto action = UiHelper::onTapForAction(button,
                                                 [this] {
                                                     m_cubit->replaceWithFlow(m_inputs.scope);
                                                     closeTop();
                                                 },
                                                 m_cubit.get());
    if (action)
        action();
}

} // namespace headless_v2
