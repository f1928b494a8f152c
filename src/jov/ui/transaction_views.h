#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "pym_ui/escape_handler.h"
#include "jov/bloc/jov_bloc.h"
#include "jov/ui/custom_countdown.h"
#include "jov/ui/transaction_contents.h"

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace jov {

class PlainTextView;
class TransactionJsonParser;

// Size of the control kit's designs on this screen: the screen height / 1000, plus
// 0.25 when that is at least 0.7, else plus 0.3.
double sizeScaleFactor(const QWidget* widget);

// The bottom-sheet panel of one holder state: the transaction details, a result page
// or the display message. Built anew for every state that opens something. Enter
// closes a result page as its button does; Escape closes a result page or a display
// message (both are the user's to close), never the transaction details.
class TransactionPanel : public QWidget, public pym_ui::EscapeHandler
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
        const TransactionStatusContent& connectionLost;
        const TransactionStatusContent& unknown;
    };

    TransactionPanel(const Inputs& inputs, const JovState& state, QWidget* parent = nullptr);

    void handleEscape() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildDetails(const Inputs& inputs, const TransactionReceived& state);

    std::function<void()> m_onEnter;  // a result page's button
    std::function<void()> m_onEscape; // a result page's button, or a display message's close
};

// A result page: icon, optional title, status text and a button that tells the holder
// the user is done and then runs the content's close action. Centred in its sheet.
class TransactionStatusPage : public QWidget
{
    Q_OBJECT

public:
    TransactionStatusPage(const TransactionStatusContent& content, JovBloc& holder, QWidget* parent = nullptr);

    // What the button does, once.
    void confirm();

private:
    QPointer<JovBloc> m_holder;
    std::function<void()> m_onClose;
    QAbstractButton* m_button;
    bool m_closed = false;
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

    // The close button's action.
    void finish();

private:
    std::function<void()> m_onDone;
    CustomCountdown* m_countdown = nullptr;
    bool m_finished = false;
};

// The token panel in a dialog: a countdown, the transaction and two buttons; it
// redraws itself from every later state of the holder (buttons off and the countdown
// replaced by a waiting line once the user answered, an outcome popup for outcomes).
// Enter and Escape press a popup's button; Escape closes a display message.
class TransactionTokenPanel : public QWidget, public pym_ui::EscapeHandler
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
    void handleEscape() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Popup { success, declined, timeout, connectionLost, unknown };

    void render(const JovState& state);
    void showPopup(Popup popup);
    // The user answered: the countdown decides nothing any more.
    void showWaiting();
    QWidget* buildTransaction(QWidget* parent);
    QWidget* buildButtons(bool enabled);

    Inputs m_inputs;
    CustomCountdown* m_countdown;
    PlainTextView* m_timerLabel = nullptr;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    bool m_displayMessage = false;
    bool m_answered = false; // the answer was sent: no countdown runs
    std::string m_transactionText; // kept: later states carry no text
    std::function<void()> m_onEnter;
    std::function<void()> m_onEscape;
};

} // namespace jov
