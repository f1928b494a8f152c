#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The texts and pictures of the transaction screens, already localized by the shell.
namespace jov {

// The bottom-sheet texts.
struct TransactionScreenContent
{
    QString title;
    QString acceptText;
    QString declineText;
    QString secondsLabel;
    QByteArray timerIcon; // SVG
    QString closeText;
    QString waitingText; // in place of the seconds once the user answered
};

// One result page; onClose runs after the holder has been told the user is done.
struct TransactionStatusContent
{
    std::optional<QString> title;
    QString statusText;
    QByteArray icon; // SVG
    QString buttonText;
    std::function<void()> onClose;
};

struct TransactionTokenPanelContent
{
    QString successTitle;
    QString declinedTitle;
    QString timeoutTitle;
    QString connectionLostTitle;
    QString declineText;
    QString acceptText;
    QString successMessage;
    QString declinedMessage;
    QString timeoutMessage;
    QString connectionLostMessage;
    QString popupButtonText;
    QString timerSuffix;
    QString timerPrefix;
    QString unknownTitle; // the bank's answer never came
    QString unknownMessage;
    QString waitingText; // in place of the countdown once the user answered
};

} // namespace jov
