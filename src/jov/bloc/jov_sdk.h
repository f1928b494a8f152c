#pragma once

#include <QObject>

#include "jov/bloc/jov_models.h"

// What the transaction holder needs of the SDK access layer: the four streams of its
// transaction listener and the two requests it sends. The application adapts the SDK
// handle and repository to these; tests give fakes.
namespace jov {

// The holder's own listener: registered with the SDK handle while the holder lives.
// Each signal is one stream; all of them deliver on the UI thread.
class JovEventStreams : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void transactionRequested(const jov::TransactionModel& model);
    void transactionEnded(jov::TransactionResult result);
    void bannerArrived(jov::JovBannerType banner);
    void displayMessageArrived(const jov::DisplayMessageModel& model);
};

class JovSdk
{
public:
    virtual ~JovSdk() = default;

    // Registration of the holder's listener with the SDK handle (add and remove listener).
    virtual void addListener(JovEventStreams& listener) = 0;
    virtual void removeListener(JovEventStreams& listener) = 0;

    // Sent without waiting for an answer. The SDK answers a transaction start with a
    // confirmation request and a display-message start with a display message.
    virtual void startTransaction(JovBannerType banner) = 0;
    virtual void triggerDisplayConfirmation(const DisplayConfirmationRequestModel& request) = 0;
};

} // namespace jov
