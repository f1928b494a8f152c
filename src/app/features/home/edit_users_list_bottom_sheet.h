#pragma once

#include "app/init/app_init_events.h"
#include "app/init/app_init_states.h"
#include "bloc/bloc.h"
#include "headless_v2/src/domain/cubit/headless_v2_state.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace home {

using AppInitHolder = bloc::Bloc<app::AppInitEvent, app::AppInitState>;

// One row of the user list: a person icon, the text and a delete button (`removeName` to a
// screen reader) at the end that runs the callback (as does a tap or double tap on the row's
// end); a divider below.
class MenuItem : public QWidget
{
public:
    MenuItem(const QString& text, const QString& removeName, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] bool atEnd(const QPoint& at) const;
    std::function<void()> m_onTap;
};

// The bar across the bottom of the user list with its one button "Done".
class EditUsersListFooter : public QWidget
{
public:
    EditUsersListFooter(const QString& doneText, std::function<void()> onDone, QWidget* parent = nullptr);
};

// The sheet that lists the activated users for removal. Its body follows the start state
// (a list while users are known, a progress indicator otherwise); it closes itself when
// the state asks for an activation.
class EditUsersListBottomSheet : public QWidget
{
public:
    struct Inputs
    {
        std::vector<app::UserDetailsPtr> users;
        // the SDK's removal (tenant id, user id); true when the SDK confirmed it (it may raise
        // what the repository raises for a failed or unanswered request: not confirmed)
        std::function<QCoro::Task<bool>(std::string, std::string)> removeUser;
        std::function<void()> close;
        headless_v2::TextConfigModel texts; // the interface language's
    };

    EditUsersListBottomSheet(Inputs inputs, AppInitHolder& appInit, QWidget* parent = nullptr);

    // The confirmation for the user at `position` ("Remove Account?").
    void onTap(std::size_t position);
    [[nodiscard]] QDialog* confirmation() const { return m_confirmation; }
    [[nodiscard]] const std::vector<app::UserDetailsPtr>& users() const { return m_inputs.users; }

private:
    void render(const app::AppInitState& state);
    QCoro::Task<void> remove(app::UserDetailsPtr user);
    void closeSheet();

    Inputs m_inputs;
    AppInitHolder& m_appInit;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QDialog> m_confirmation;
};

} // namespace home
