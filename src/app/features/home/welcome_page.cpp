#include "app/features/home/welcome_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace home {

WelcomePage::WelcomePage(std::function<void()> getStarted, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 40);
    layout->addStretch(1);
    auto* logo = new QLabel(QStringLiteral("VORLEX"), this);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("color: #1b4f9c; font-size: 40px; font-weight: 700;"));
    auto* title = new QLabel(QStringLiteral("Welcome!"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 24px;"));
    auto* content = new QLabel(QStringLiteral("Confirm your sign-ins and transactions safely from this device."), this);
    content->setAlignment(Qt::AlignCenter);
    content->setWordWrap(true);
    content->setStyleSheet(QStringLiteral("font-size: 15px;"));
    layout->addWidget(logo);
    layout->addWidget(title);
    layout->addWidget(content);
    layout->addStretch(2);
    auto* start = new QPushButton(QStringLiteral("Get Started"), this);
    start->setMinimumHeight(44);
    start->setStyleSheet(QStringLiteral("QPushButton { background: #1b4f9c; color: white; border-radius: 18px;"
                                        " font-weight: 700; font-size: 16px; }"));
    start->setFocus();
    connect(start, &QPushButton::clicked, this, [getStarted] {
        if (getStarted)
            getStarted();
    });
    layout->addWidget(start);
}

} // namespace home
