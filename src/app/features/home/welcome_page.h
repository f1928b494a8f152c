#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace home {

struct WelcomeTexts
{
    QString title = QStringLiteral("Welcome!");
    QString content;
    QString button = QStringLiteral("Get Started");
    QColor primary;
};

// The first screen before the first user is activated: "Get Started" puts the sign-in
// screen in its place.
class WelcomePage : public QWidget
{
public:
    // `signIn` builds the sign-in screen into the given parent.
    WelcomePage(WelcomeTexts texts, std::function<QWidget*(QWidget*)> signIn, QWidget* parent = nullptr);
    // Runs `getStarted` instead of showing a sign-in screen itself.
    explicit WelcomePage(std::function<void()> getStarted, QWidget* parent = nullptr);

    [[nodiscard]] bool showsWelcome() const;
    void getStarted();

private:
    QStackedLayout* m_stack;
    QWidget* m_welcome;
    std::function<QWidget*(QWidget*)> m_signIn;
    std::function<void()> m_getStarted;
};

} // namespace home
