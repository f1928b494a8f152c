#pragma once

#include "common/errors.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The identity server's form descriptions and error descriptions: the records, their
// readers (strict about kinds: a value of the wrong kind fails the whole document) and
// their writers (exact key order, compact JSON). The writers are not the inverse of the
// readers: a few normalisations are part of what the server receives back (see each
// toMap).
namespace headless_v2 {
namespace internal {
class JsonTextWriter;
}

using OrderedJson = nlohmann::ordered_json;

// A description that breaks the format: not JSON, a required key missing, a value of
// the wrong kind. The message names the key at fault; it never quotes the values.
class FormFormatException : public common::FormatException
{
public:
    using common::FormatException::FormatException;
};

// The kinds of field, in declaration order.
enum class JsonFormFieldType {
    textField,
    password,
    date,
    otp,
    button,
    displayText,
    symbol,
    changeTextField,
    buttonWithBiometric,
    biometric,
    username,
    checkbox,
};
// "JsonFormFieldType." and the member's name.
[[nodiscard]] std::string toString(JsonFormFieldType type);

// The flows, in index order.
enum class JsonFormScope { login, subsequentLogin, removeDevice, changePin, removeUserAuth, forgotPin };
[[nodiscard]] std::string toString(JsonFormScope scope);

enum class ButtonAction {
    ok,
    retry,
    submit,
    exit,
    openEmail,
    resendEmail,
    registration,
    login,
    subsequentLogin,
    forgotPassword,
    changePassword,
    reloadFlow,
    logout,
    biometricAppLock,
    removeAccount,
    showPopup,
    showPopupAndSubmit,
    forgotPin,
};
// Exact, case-sensitive; every unlisted text (and nothing) reads as ok.
[[nodiscard]] ButtonAction actionEnumForStr(const std::optional<std::string>& text);
// The text written back for an action.
[[nodiscard]] std::string toString(ButtonAction action);

// A text in several languages, keeping the JSON object it was read from in key order.
class Name
{
public:
    Name() = default;
    // Made in code: an object with exactly "en" and "tr".
    Name(std::optional<std::string> en, std::optional<std::string> tr);

    [[nodiscard]] static Name fromJson(const OrderedJson& object);
    [[nodiscard]] OrderedJson toJson() const;
    void write(internal::JsonTextWriter& out) const;

    // "en" when the object has it (even when null), else the first entry; nothing when
    // the chosen entry is not a text.
    [[nodiscard]] std::optional<std::string> getLocaleName() const;

    const std::optional<std::string>& en() const { return m_en; }
    const std::optional<std::string>& tr() const { return m_tr; }
    const std::optional<OrderedJson>& translations() const { return m_translations; }

    bool operator==(const Name&) const = default;

    // Reads by taking the object over (no copy of its entries).
    [[nodiscard]] static Name take(OrderedJson&& object);

private:
    std::optional<std::string> m_en;
    std::optional<std::string> m_tr;
    std::optional<OrderedJson> m_translations;
};

struct ButtonModel
{
    Name text;
    ButtonAction action = ButtonAction::ok;
    bool includeInFormElement = false;
    std::optional<std::string> key;

    [[nodiscard]] static ButtonModel fromMap(const OrderedJson& object);
    [[nodiscard]] OrderedJson toMap() const;
    void write(internal::JsonTextWriter& out) const;
    bool operator==(const ButtonModel&) const = default;
};

struct ResendCodeModel
{
    bool resend = false;
    std::optional<Name> resendButtonText;
    std::optional<Name> resendTimerText;
    std::optional<std::int64_t> timer;

    [[nodiscard]] static ResendCodeModel fromMap(const OrderedJson& object);
    [[nodiscard]] OrderedJson toMap() const;
    void write(internal::JsonTextWriter& out) const;
    // A copy asking the server for a new code.
    [[nodiscard]] ResendCodeModel copyWith() const;
    bool operator==(const ResendCodeModel&) const = default;
};

struct Attributes
{
    std::optional<std::int64_t> minLength;
    std::optional<std::int64_t> maxLength;
    std::optional<std::string> regex;
    std::optional<std::string> allowedChars;
    std::optional<std::string> mask;
    std::optional<std::string> dateFormat;
    std::optional<bool> optional;
    std::optional<std::int64_t> otpExpiry;
    std::optional<std::int64_t> otpRetryTime;
    std::optional<std::string> smsMsgTemplate;
    std::optional<bool> editable;
    std::optional<ButtonModel> actionButton;
    std::optional<ResendCodeModel> resendCodeModel;
    std::optional<bool> saveInputs;
    bool capitalize = false;

    [[nodiscard]] static Attributes fromJson(const OrderedJson& object);
    [[nodiscard]] OrderedJson toJson() const;
    void write(internal::JsonTextWriter& out) const;
    // The same settings with "saveInputs" false.
    [[nodiscard]] Attributes copyWith() const;
    bool operator==(const Attributes&) const = default;
};

struct FormErrorModel
{
    std::optional<std::string> errorCode;
    std::optional<Name> bottomPopUpTitle;
    std::optional<Name> title;
    std::optional<Name> errorMessage;
    bool severe = false;
    std::vector<ButtonModel> buttons;

    [[nodiscard]] static FormErrorModel fromJson(std::string_view text);
    [[nodiscard]] static FormErrorModel fromMap(const OrderedJson& object);
    [[nodiscard]] OrderedJson toMap() const;
    void write(internal::JsonTextWriter& out) const;
    bool operator==(const FormErrorModel&) const = default;
};

struct FormFieldModel
{
    std::optional<std::string> key;
    std::optional<std::string> attName;
    std::optional<std::string> type;
    std::optional<std::string> value;
    std::optional<Name> name;
    std::optional<bool> isClicked;
    std::optional<Name> placeholder;
    std::optional<Attributes> attributes;
    std::optional<FormErrorModel> error;

    [[nodiscard]] static FormFieldModel fromMap(const OrderedJson& object);
    [[nodiscard]] OrderedJson toMap() const;
    void write(internal::JsonTextWriter& out) const;
    [[nodiscard]] FormFieldModel copyWith(std::optional<std::string> newValue = std::nullopt) const;
    [[nodiscard]] JsonFormFieldType getType() const;
    bool operator==(const FormFieldModel&) const = default;
};

struct FormModel
{
    std::optional<std::string> formId;
    std::optional<Name> formDisplayTitle;
    std::optional<Name> formDescription;
    bool formDisplayHeader = false;
    std::vector<FormFieldModel> fields;
    std::vector<ButtonModel> formDisplayButtons;
    std::optional<bool> formActionStatus;
    // ("proceedAction" is never read and always written as null)
    std::optional<std::string> executeAction; // carried back unchanged
    std::optional<bool> showPreviousInputs;
    // ok when read without one; nothing in a copy (copyWith drops it)
    std::optional<ButtonAction> backButtonAction;

    [[nodiscard]] static FormModel fromJson(std::string_view text);
    [[nodiscard]] static FormModel fromMap(const OrderedJson& object);
    [[nodiscard]] OrderedJson toMap() const;
    void write(internal::JsonTextWriter& out) const;
    // Compact JSON of toMap, written straight to text.
    [[nodiscard]] std::string toJson() const;
    // A copy with the given fields and status (the old ones when not given), without
    // "showPreviousInputs" and "backButtonAction".
    [[nodiscard]] FormModel copyWith(std::optional<std::vector<FormFieldModel>> newFields = std::nullopt,
                                     std::optional<bool> newFormActionStatus = std::nullopt) const;
    bool operator==(const FormModel&) const = default;
};

// Decodes a JSON text keeping key order; throws FormFormatException, also for nesting
// deeper than kMaxJsonDepth (the records nest a few levels; deeper input would only
// cost stack in copies and comparisons).
inline constexpr int kMaxJsonDepth = 64;
[[nodiscard]] OrderedJson decodeJson(std::string_view text);
// Compact JSON; text that is not valid UTF-8 is replaced, never thrown on.
[[nodiscard]] std::string encodeJson(const OrderedJson& value);

} // namespace headless_v2
