#pragma once

#include "app/features/screen_frame/screen_frame.h"
#include "app/features/edit_user/remove_users.h"

class QVBoxLayout;

namespace edit_user {

struct EditUserRouteArgs
{
    QPointer<login::LoginBloc> loginBloc;
};

// The activated users with a remove icon each, over the borrowed login holder's list.
class EditUserPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    EditUserPage(const screen_frame::ScreenLook& look, std::unique_ptr<EditUserBloc> bloc, login::LoginBloc& loginBloc,
                 QWidget* parent = nullptr);
    ~EditUserPage() override;

    [[nodiscard]] EditUserBloc& bloc() { return *m_bloc; }
    [[nodiscard]] QList<QWidget*> rows() const { return m_rows; }

signals:
    void closeRequested(); // back to the login page with the current list

private:
    void rebuild(const login::LoginState& state);

    std::unique_ptr<EditUserBloc> m_bloc;
    screen_frame::ScreenLook m_look;
    QVBoxLayout* m_list;
    QList<QWidget*> m_rows;
    QWidget* m_done = nullptr;
};

} // namespace edit_user
