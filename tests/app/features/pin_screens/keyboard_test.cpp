// Every page by keyboard alone: Tab visits the controls from top to bottom, each shows that
// it has the keyboard, and Enter presses the page's main button.

#include "app/features/activation/activation_page.h"
#include "app/features/welcome/welcome_page.h"
#include "pin_fixture.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_input_fields.h"
#include "pym_ui/pym_text.h"
#include "support/keyboard_walk.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

struct PageUnderTest
{
    std::unique_ptr<QWidget> page;
    QWidget* first = nullptr;      // the first Tab stop from the top
    QWidget* enterFrom = nullptr;  // a control that leaves Enter to the page
    int* mainPresses = nullptr;    // counts the main button's presses
    std::function<void()> fill;    // what the main button needs before it can be pressed
};

struct Case
{
    const char* name;
    int stops; // how many controls Tab visits
    std::function<PageUnderTest(int& presses)> build;
};

class KeyboardTest : public ::testing::Test
{
protected:
    pin_test::ShellRecorder shell; // loads the texts
};

TEST_F(KeyboardTest, TabGoesTopToBottomEachStopShowsItAndEnterPressesTheMainButton)
{
    const Case cases[] = {
        {"welcome", 2,
         [](int& presses) {
             welcome::WelcomePageConfig config;
             config.welcome = QStringLiteral("Welcome");
             config.terms[0] = QStringLiteral("By tapping Accept you confirm the ");
             config.terms[1] = QStringLiteral("privacy policy");
             config.terms[2] = QStringLiteral(" and the ");
             config.terms[3] = QStringLiteral("terms of use");
             config.terms[4] = QStringLiteral(" in force");
             config.getStarted = QStringLiteral("Accept");
             config.primary = QColor(0x14, 0x4B, 0x3C);
             config.activeButton = config.primary;
             config.activeButtonText = Qt::white;
             auto* page = new welcome::WelcomePage(config);
             QObject::connect(page, &welcome::WelcomePage::getStartedTapped, [&presses] { ++presses; });
             QLabel* text = nullptr;
             for (auto* label : page->findChildren<QLabel*>())
                 if (label->focusPolicy() != Qt::NoFocus)
                     text = label;
             return PageUnderTest{std::unique_ptr<QWidget>(page), text, page, &presses};
         }},
        {"activation", 6,
         [](int& presses) {
             auto* page = new activation::ActivationPage(screen_frame::ScreenLook{}, activation::ActivationPageOptions{});
             QObject::connect(page, &activation::ActivationPage::continueRequested, [&presses] { ++presses; });
             page->brandedFlowLink()->setVisible(true);
             auto fill = [page] {
                 QTest::keyClicks(page->usernameInput(), QStringLiteral("10001"));
                 QTest::keyClicks(page->codeInput()->lineEdit(), QStringLiteral("123456"));
             };
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->usernameInput(),
                                  page->codeInput()->lineEdit(), &presses, fill};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int presses = 0;
        PageUnderTest under = c.build(presses);
        QWidget& page = *under.page;
        test_support::showActive(page);

        if (under.fill)
            under.fill();
        const QList<QWidget*> stops = test_support::tabWalk(page, under.first);
        QStringList names;
        for (QWidget* stop : stops)
            names << stop->accessibleName();
        EXPECT_EQ(stops.size(), c.stops) << names.join(" | ").toStdString();
        for (qsizetype i = 1; i < stops.size(); ++i) {
            const QPoint before = test_support::placeOnPage(page, *stops[i - 1]);
            const QPoint after = test_support::placeOnPage(page, *stops[i]);
            EXPECT_TRUE(after.y() > before.y() || (after.y() == before.y() && after.x() > before.x()))
                << names[i - 1].toStdString() << " comes before " << names[i].toStdString();
        }
        for (QWidget* stop : stops)
            EXPECT_TRUE(test_support::showsFocus(page, *stop)) << stop->accessibleName().toStdString();

        under.enterFrom->setFocus(Qt::TabFocusReason);
        const int before = presses;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &page, Qt::Key_Return);
        EXPECT_EQ(presses, before + 1) << "Enter pressed the main button";
    }
}

} // namespace
