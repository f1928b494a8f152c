#include "pin_fixture.h"

#include "app/generated/qt/qt_locale.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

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

PageStack::PageStack(std::function<QWidget*()> build)
{
    navigator.setAnimationsEnabled(false);
    navigator.resize(432, 750);
    navigator.show();
    navigator.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&navigator));
    app::Route page;
    page.name = QStringLiteral("Page");
    page.build = std::move(build);
    navigator.push(page);
    QCoreApplication::processEvents();
}

QWidget* PageStack::coverAndUncover(const std::function<void()>& whileCovered)
{
    app::Route above;
    above.name = QStringLiteral("Above");
    above.build = [] { return new QPushButton(QStringLiteral("above")); };
    navigator.push(above);
    QCoreApplication::processEvents();
    if (whileCovered)
        whileCovered();
    navigator.pop();
    QCoreApplication::processEvents();
    return QApplication::focusWidget();
}

} // namespace pin_test
