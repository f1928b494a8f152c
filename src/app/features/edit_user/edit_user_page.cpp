#include "app/features/edit_user/edit_user_page.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_layout.h"

#include <QVBoxLayout>

#include <algorithm>

namespace edit_user {

namespace {

pym_ui::HeaderOptions headerOf(const screen_frame::ScreenLook& look)
{
    pym_ui::HeaderOptions options;
    options.leftShown = false;
    options.title = app::QS::current().multipleAccountView_Header();
    options.rightPicture = look.image("assets/commons/close_square.svg");
    options.rightAccessibleName = QStringLiteral("close");
    options.background = look.primaryLight;
    return options;
}

// The row's Tab stop: the row itself, or its remove icon when only the icon answers.
QWidget* keyboardStop(QWidget* row)
{
    if (row->focusPolicy() & Qt::TabFocus)
        return row;
    for (QWidget* child : row->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus)
            return child;
    return row;
}

} // namespace

EditUserPage::EditUserPage(const screen_frame::ScreenLook& look, std::unique_ptr<EditUserBloc> bloc,
                           login::LoginBloc& loginBloc, QWidget* parent)
    : screen_frame::ScreenFrame(look, headerOf(look), parent)
    , m_bloc(std::move(bloc))
    , m_look(look)
    , m_list(new QVBoxLayout)
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.multipleAccountView_Header());
    connect(this->header(), &pym_ui::PymHeader::rightTapped, this, &EditUserPage::closeRequested);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    body()->addLayout(m_list);
    auto* done = addFooterButton(texts.multipleAccountScreen_btnText(), false);
    m_done = done;
    connect(done, &pym_ui::PymPrimaryButton::tapped, this, &EditUserPage::closeRequested);
    rebuild(loginBloc.state());
    bloc::listen(loginBloc, this, [this](const login::LoginState& state) { rebuild(state); });
}

EditUserPage::~EditUserPage()
{
    m_bloc->close();
}

void EditUserPage::rebuild(const login::LoginState& state)
{
    // The keyboard on a row that goes with the old list (the contract just removed) would be
    // nowhere: it goes to the row in the same place, or to the one above when that was the last.
    qsizetype focusedRow = -1;
    if (QWidget* focus = window()->focusWidget())
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_rows[i]->isAncestorOf(focus))
                focusedRow = i;
    qDeleteAll(m_rows);
    m_rows.clear();
    const QStringList labels = login::userLabels(state.usersList);
    for (std::size_t i = 0; i < state.usersList.size(); ++i) {
        const app::UserDetailsPtr& user = state.usersList[i];
        pym_ui::MenuItemOptions options;
        options.leadingPicture = m_look.image("assets/commons/account.svg");
        options.title = labels[static_cast<qsizetype>(i)];
        options.titleSize = 18;
        options.trailingPicture = m_look.image("assets/multi_account_screen/cross.svg");
        options.trailingOnly = true;
        auto* row = new pym_ui::PymMenuItem(options, this);
        const sdk_handler::UserIdModel id{user->userId, user->tenantId};
        connect(row, &pym_ui::PymMenuItem::tapped, this, [this, id] { m_bloc->add(ShowRemoveUserPopupEvent{id}); });
        m_list->addWidget(row);
        m_rows.append(row);
    }
    // the rows come after the footer was made: Tab reads them before Done, as they are shown
    QWidget* previous = nullptr;
    for (QWidget* row : std::as_const(m_rows)) {
        QWidget* stop = keyboardStop(row);
        if (previous)
            setTabOrder(previous, stop);
        previous = stop;
    }
    if (previous)
        setTabOrder(previous, m_done);
    if (focusedRow >= 0 && !m_rows.isEmpty()) {
        QWidget* row = m_rows[std::min(focusedRow, m_rows.size() - 1)];
        row->show(); // now, not when the layout gets to it: a hidden control takes no keyboard
        keyboardStop(row)->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace edit_user
