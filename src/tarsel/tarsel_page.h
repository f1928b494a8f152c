#pragma once

#include "pym_ui/escape_handler.h"
#include "tarsel/tarsel_bloc.h"

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

class QVBoxLayout;
class QLineEdit;
class QPushButton;
class QDialog;

namespace tarsel {

// The ten pictures of the flow's pages, as SVG texts read from the asset archive.
struct ImagesModel
{
    QByteArray backButton, checkboxChecked, checkboxUnchecked, cardVisa, cardMaestro, cardIcon, letterIcon,
        deviceIcon, successIcon, alertIcon;
};

// The host page of the branded flow: draws the page of the holder's current state, a
// spinner over it while the state is loading, and the error popups; hands the activation
// code to its callback and closes itself on PopPage. It does not close the holder.
// `primaryColour` is the theme's primary colour: the spinner's and the popup's OK label's.
// Escape, which the route stack hands it, does what the shown page's back arrow does.
// A wait on the bank (the configuration, a page's request) lies under the spinner, whose
// Cancel, Escape and the back arrow leave it (LeaveWait); the keyboard is on the page itself
// then, so that a second Enter meant for the page's form does not leave the wait.
class TarselPage : public QWidget, public pym_ui::EscapeHandler
{
    Q_OBJECT

public:
    using CodeCallback = std::function<void(const std::string& activationCode, const std::string& username)>;

    TarselPage(TarselBloc& bloc, ImagesModel images, StringsModel strings, CodeCallback onReceivedActivationCode,
               QString loadingPopupText, QString secondaryLoadingPopupText, QStringList userList,
               QColor primaryColour, QWidget* parent = nullptr);

    // The open error popup, if any (tests and screenshots).
    [[nodiscard]] QDialog* popup() const { return m_popup; }

    // Closes the open error popup and nothing else; else leaves the wait under the spinner;
    // else presses the shown page's back arrow, if it has one.
    void handleEscape() override;

signals:
    // Leave the flow: back to the page that opened it.
    void closeRequested();
    // The letter page's button: every page above the first one of the stack goes.
    void closeToFirstPageRequested();
    // A footer link that may be opened (https only); the shell opens it outside the application.
    void openLink(const QString& address);

private:
    void onState(const TarselState& state);
    void draw(const TarselState& state);
    QWidget* buildPage(const TarselState& state);
    // The page's one back arrow, which Escape presses too; under the spinner it leaves the
    // wait instead of running `action`.
    QPushButton* backArrow(const QString& name, Argb tint, std::function<void()> action);
    QWidget* configurationPage();
    QWidget* inputPage(const GetPin& state, QWidget* field);
    QWidget* usernamePage(const GetUsername& state);
    QWidget* pinPage(const GetPin& state, bool nonce, const std::string& placeholder);
    QWidget* devicePage(const Device& state);
    QWidget* cardPage(const CardState& state);
    QWidget* letterPage(const LetterState& state);
    QWidget* waitingPage(const VerifyWaitingState& state);
    QWidget* spinner(const LoadingFields& state);
    void showPopup(const PageError& error);
    [[nodiscard]] QWidget* focusTarget() const;
    void focusWhenShown();
    bool applyFocus(QWidget* target);
    void focusAfterPopup();

    TarselBloc& m_bloc;
    ImagesModel m_images;
    StringsModel m_strings;
    CodeCallback m_onCode;
    QString m_loadingText;
    QString m_secondaryText;
    QStringList m_userList;
    QColor m_primaryColour;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_page;
    QPointer<QDialog> m_popup;
    QPointer<QWidget> m_field; // the shown page's input field, if it has one
    // What a page without a field gives the keyboard to once it shows: its one answer (the
    // letter's Close, the wait's Cancel), or on the device choice the row the user came back from.
    QPointer<QWidget> m_next;
    std::string m_rowLeft; // the id of the device row whose page the user went on to
    QPointer<QPushButton> m_back; // the shown page's back arrow, if it has one
    bool m_waiting = false; // the shown page waits on the bank under the spinner
    QString m_cardError; // the card page's own error text, kept while a card page shows
    // The card number as typed (masked), kept while card pages follow one another: every
    // card state (the loading form, the page after a refusal) builds a new page.
    QString m_cardNumber;
    bool m_showingCard = false;
};

} // namespace tarsel
