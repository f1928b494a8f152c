#pragma once

#include "headless_v2/src/domain/model/form_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace headless_v2 {

// What the holder asks of each field control (the widgets implement it).
class FieldControl
{
public:
    virtual ~FieldControl() = default;
    [[nodiscard]] virtual bool validate() = 0;
    [[nodiscard]] virtual std::string getValue() = 0;
    [[nodiscard]] virtual std::optional<bool> isClicked() = 0;
};

// Makes the control of a field at its position; throws common::UnimplementedError-like
// errors (any std::exception) for a kind without a control.
using FieldControlFactory = std::function<std::shared_ptr<FieldControl>(const FormFieldModel&, int position)>;

// The state of one headless flow. No value equality: every state reaches the screen.
struct HeadlessV2State
{
    bool isLoading = true;
    std::optional<std::string> postUrl;
    std::optional<std::string> formTitle;
    std::optional<std::string> formDescription;
    std::vector<ButtonModel> formButtons;
    bool showHeaderLogo = false;
    std::vector<FormFieldModel> formFields;
    std::vector<std::shared_ptr<FieldControl>> forms;
    bool isFullScreenWithoutFields = false;
    bool otpDisabled = false;
    std::int64_t otpDisabledRemTime = 300;
    bool otpExpired = false;
    std::int64_t otpSessionRemTime = 0;
    bool showOtpResendButton = false;
    std::int64_t otpResendRemTime = 0;
    bool showNextButton = true;
    bool isNextButtonEnabled = false;
    bool doRemoveAccount = false;
    bool showingPopup = false;
    // the page stands for one that could not be had: its one button, Retry, takes the keyboard
    bool offersRetry = false;
};

// The host's texts for the flow's pages and popups, in the interface language.
struct TextConfigModel
{
    struct NetworkPopup
    {
        std::string title;
        std::string message;
        std::string buttonText;
    };
    NetworkPopup networkPopup;
    // The page that stands, with Retry, for one the server did answer, but not with a page of
    // the flow: an error status (`statusMessage`, its "%d" the status) or a page that cannot be
    // taken in (`message`); its title also heads an error popup of the server's without one. No
    // answer at all (no HTTP status) gets the network popup's texts instead.
    struct FailedPage
    {
        std::string title = "Error";
        std::string statusMessage = "The server could not handle the request (error %d). Please try again.";
        std::string message = "An error occurred. Please try again later.";
    };
    FailedPage failedPage;
    // the popup of a failure the flow cannot go on from: its OK leaves the flow
    std::string severeErrorMessage = "Something went wrong!";
    // the popup when the time to enter a one-time code has run out
    struct CodeExpired
    {
        std::string title = "Operation Timed Out";
        std::string message = "Your OTP has expired, please tap on the Resend button";
    };
    CodeExpired codeExpired;
    std::string menuText = "Menu"; // the button that opens the menu sheet
    std::string backName = "Back"; // what a screen reader calls the back arrow
    std::string loadingText = "Loading…";
    std::string loadingName = "Loading";
    // The controls' own texts. A label the form leaves out is the control's fallback; the
    // server's texts, where the form gives them, stand as they are.
    std::string nextText = "Next";       // a bottom button
    std::string buttonText = "Button";   // a button field or a code's link
    std::string checkboxText = "Checkbox";
    std::string showPasswordName = "Show password";
    std::string hidePasswordName = "Hide password";
    std::string chooseUserName = "Choose user";
    std::string selectedUserName = "selected"; // the tick on the chosen user's row
    std::string addUserText = "Add new user";
    std::string removeUserText = "Remove User";
    std::string oneTimeCodeName = "One-time code";
    std::string resendCodeText = "Resend Code";
    std::string resendCodeInText = "Resend code in "; // before the countdown to the next resend
    std::string deleteAccountText = "Delete Account?"; // the symbol field, whatever the form names it
    // The server-driven mode's own pages and popups around its flows.
    std::string loginFailedTitle = "Login Failed!";
    std::string removeFailedMessage = "The account could not be removed. Please try again.";
    // beside the spinner of a restart that waits for the undoing of a sign-in that did not
    // complete (left by the user, or failed after the SDK took its code)
    std::string signInUndoneText = "Undoing the unfinished sign-in…";
    std::string loggedIntoText = "Currently logged into "; // the dashboard's line before the device's name
    struct PinChanged
    {
        std::string title = "Success!";
        std::string message = "You pin has been changed successfully.";
    };
    PinChanged pinChanged;
    // The sheet that lists the users for removal; `removeNamed` names a row's delete button,
    // its "%s" the user.
    struct UserList
    {
        std::string title = "Remove user";
        std::string closeName = "Close";
        std::string removeNamed = "Remove %s";
        std::string doneText = "Done";
        std::string confirmTitle = "Remove Account?";
        std::string confirmMessage = "Are you sure you want to remove this account?";
        std::string removeText = "Remove";
    };
    UserList userList;
    std::string okText = "OK";
    std::string cancelText = "Cancel";
    std::string deviceUnlinkedMessage;
};

// A popup button as the screen draws it.
struct PopupButton
{
    std::string label;
    std::function<void()> onPressed;
    bool focused = false;
};

} // namespace headless_v2
