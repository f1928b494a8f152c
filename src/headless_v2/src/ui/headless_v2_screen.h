#pragma once

#include "bloc/clock.h"
#include "headless_v2/src/domain/cubit/headless_v2_cubit.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace headless_v2 {

// The page that runs one headless flow: it creates the flow's holder, which fetches the
// first page at once, and draws whatever state the holder is in.
class HeadlessV2Screen : public QWidget
{
public:
    struct Inputs
    {
        HeadlessV2ConfigModel config;
        JsonFormScope scope = JsonFormScope::login;
        HeadlessV2Cubit::OnSuccess onSuccess;
        std::function<void()> onRemoveUser;
        std::function<void()> onClose;
        std::function<void()> onRestart;
        std::shared_ptr<HeadlessV2Service> service;
        TextConfigModel textConfig;
        std::vector<std::uint8_t> requestBytes;
        std::function<void()> showMenu; // the menu sheet; no menu button without it
        std::vector<std::string> users;
        std::function<void(std::string)> onSwitchUser;
        std::function<void()> onAddUser;
        std::function<void()> onEditUsers;
        std::function<void()> onBack;
        std::optional<std::string> userIdHeader;
    };

    HeadlessV2Screen(Inputs inputs, bloc::Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] HeadlessV2Cubit& cubit() { return *m_cubit; }
    [[nodiscard]] const Inputs& inputs() const { return m_inputs; }
    // Starts the screen's own flow afresh, as its restart back does.
    void startAfresh() { m_cubit->replaceWithFlow(m_inputs.scope); }
    // The flow's end has been taken over for good (the SDK signed the user in, and the host
    // finishes the sign-in): the screen stays as it is, and no way back acts any more, neither
    // into the flow nor to the host (HeadlessV2Cubit::handOver, which a popup's buttons obey too),
    // and the back arrows are taken off the screen (their places kept).
    void handOver();
    // The popup on screen, if any (for the demo's and the tests' eyes).
    [[nodiscard]] QDialog* popup() const { return m_popup; }
    // The button Enter presses: the form's first button, when it is shown and enabled.
    [[nodiscard]] QPushButton* mainButton() const;
    // Escape: does what the back arrow on screen does (the host's back in the logo layout,
    // the form's back in the title-bar layout). False when no arrow is shown, or while a
    // popup is open (its own Escape closes it); true, doing nothing, once handed over.
    bool goBack();

protected:
    // Enter in a line of text (which passes it on) presses the main button; Escape goes back
    // where an arrow is shown (a window whose Escape is taken by a shortcut asks goBack).
    void keyPressEvent(QKeyEvent* event) override;
    // The logo's band is a third of the window's height, 250 at the most: in the lower windows
    // of the window table it gives way to the form.
    void resizeEvent(QResizeEvent* event) override;

private:
    void keepKeyboard();
    [[nodiscard]] bool logoLayout() const;
    void render();
    QToolButton* menuButton(QWidget* parent);
    void rebuildForm(const HeadlessV2State& state);
    [[nodiscard]] static bool showsButtons(const HeadlessV2State& state);
    void showPopup(std::optional<std::string> title, std::optional<std::string> message,
                   std::vector<PopupButton> actions);
    void closeTop();
    // The host's back (onBack): the user leaves the flow, whose work stops first.
    void backToHost();
    void onBackPressed(bool isLoading);

    Inputs m_inputs;
    bloc::Clock& m_clock;
    std::unique_ptr<HeadlessV2Cubit> m_cubit;
    QWidget* m_header;      // logo band
    QWidget* m_titleBar;
    QLabel* m_title;
    QToolButton* m_back;
    QToolButton* m_hostBack = nullptr; // the logo band's way back to the host, where it has one
    QLabel* m_formHeading;
    QLabel* m_description;
    QWidget* m_fields;
    QVBoxLayout* m_fieldsLayout;
    QWidget* m_buttons;
    QVBoxLayout* m_buttonsLayout;
    QLabel* m_progress;
    std::vector<std::shared_ptr<FieldControl>> m_shownControls;
    std::vector<QPushButton*> m_bottomButtons;
    std::vector<ButtonModel> m_shownButtons;
    QPointer<QDialog> m_popup;
};

} // namespace headless_v2
