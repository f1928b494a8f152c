#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "jov/bloc/jov_bloc.h"
#include "jov/ui/custom_countdown.h"
#include "jov/ui/transaction_contents.h"

class QPushButton;
class QVBoxLayout;

namespace jov {

class PlainTextView;
class TransactionJsonParser;

// Size of the control kit's designs on this screen: the screen height / 1000, plus
// 0.25 when that is at least 0.7, else plus 0.3.
double sizeScaleFactor(const QWidget* widget);

// The bottom-sheet panel of one holder state: the transaction details, a result page
// or the display message. Built anew for every state that opens something.
class TransactionPanel : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        JovBloc& holder;
        TransactionJsonParser& parser;
        bloc::Clock& clock;
        const TransactionScreenContent& screen;
        const TransactionStatusContent& success;
        const TransactionStatusContent& failure;
        const TransactionStatusContent& timeout;
    };

    TransactionPanel(const Inputs& inputs, const JovState& state, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildDetails(const Inputs& inputs, const TransactionReceived& state);
};

// A result page: icon, optional title, status text and a button that tells the holder
// the user is done and then runs the content's close action.
class TransactionStatusPage : public QWidget
{
    Q_OBJECT

public:
    TransactionStatusPage(const TransactionStatusContent& content, JovBloc& holder, QWidget* parent = nullptr);
};

// A display message: title, QR code of the nonce, the nonce, the instruction, a
// countdown and a close button. The close button and the end of the countdown both
// finish it; whichever comes first does, once.
class DisplayMessageView : public QWidget
{
    Q_OBJECT

public:
    DisplayMessageView(const DisplayMessageModel& model, const TransactionScreenContent& screen, bloc::Clock& clock,
                       std::function<void()> onDone, QWidget* parent = nullptr);

private:
    void finish();

    std::function<void()> m_onDone;
    CustomCountdown* m_countdown = nullptr;
    bool m_finished = false;
};

// The token panel in a dialog: a countdown, the transaction and two buttons; it
// redraws itself from every later state of the holder (buttons off while an answer is
// on its way, an outcome popup for outcomes).
class TransactionTokenPanel : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        JovBloc& holder;
        TransactionJsonParser& parser;
        bloc::Clock& clock;
        const TransactionTokenPanelContent& content;
        const TransactionScreenContent& screen; // for a display message
        std::function<void()> closeDialog;      // the router's pop
        std::function<void()> returnToDashboard;
    };

    // timeout: the transaction's seconds, absent for any state but TransactionReceived.
    TransactionTokenPanel(const Inputs& inputs, const JovState& state, std::optional<int> timeout,
                          QWidget* parent = nullptr);

    // The panel's preferred size; in a narrower window it takes the window's width.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render(const JovState& state);
    void showPopup(const QString& title);
    QWidget* buildTransaction(QWidget* parent);
    QWidget* buildButtons(bool enabled);

    Inputs m_inputs;
    CustomCountdown* m_countdown;
    PlainTextView* m_timerLabel = nullptr;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    bool m_displayMessage = false;
    bool m_answered = false; // shown again after a display message, its answer already sent
    std::string m_transactionText; // kept: later states carry no text
};

} // namespace jov
