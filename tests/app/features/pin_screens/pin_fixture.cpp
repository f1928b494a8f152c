#include "pin_fixture.h"

#include "app/generated/qt/qt_locale.h"

namespace pin_test {

ShellRecorder::ShellRecorder()
{
    app::loadTexts(app::Locale{"en", std::nullopt, std::nullopt});
    QObject::connect(&popups, &bloc::BlocBase::stateChanged, [this] {
        if (const auto* single = std::get_if<app::ShowSingleButtonPopup>(&popups.state().kind))
            shown.push_back(Popup{single->title, single->description, single->action});
    });
    QObject::connect(&loading, &bloc::BlocBase::stateChanged, [this] {
        if (app::isShowing(loading.state()))
            ++overlaysShown;
        else
            ++overlaysHidden;
    });
}

void ShellRecorder::press()
{
    ASSERT_FALSE(shown.empty());
    if (shown.back().action)
        shown.back().action();
}

} // namespace pin_test
