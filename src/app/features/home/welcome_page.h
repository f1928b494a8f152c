#pragma once

#include <QWidget>

#include <functional>

namespace home {

// The first screen before the first user is activated: "Get Started" opens sign-in.
class WelcomePage : public QWidget
{
public:
    explicit WelcomePage(std::function<void()> getStarted, QWidget* parent = nullptr);
};

} // namespace home
