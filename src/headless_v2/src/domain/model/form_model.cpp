#include "headless_v2/src/domain/model/form_model.h"

#include <array>
#include <utility>

namespace headless_v2 {
namespace {

[[noreturn]] void wrongKind(std::string_view key, std::string_view expected)
{
    throw FormFormatException("Key \"" + std::string(key) + "\": expected " + std::string(expected));
}

// Absent and null are the same: nothing.
const OrderedJson* member(const OrderedJson& object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::optional<std::string> optText(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, "a text");
    return value->get<std::string>();
}

std::optional<bool> optFlag(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongKind(key, "a flag");
    return value->get<bool>();
}

std::optional<std::int64_t> optInteger(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(unsignedValue);
    }
    wrongKind(key, "an integer");
}

const OrderedJson* optObject(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    if (value && !value->is_object())
        wrongKind(key, "an object");
    return value;
}

std::optional<Name> optName(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = optObject(object, key);
    if (!value)
        return std::nullopt;
    return Name::fromJson(*value);
}

template <typename Record, typename Read>
std::vector<Record> listOf(const OrderedJson& array, std::string_view key, Read read)
{
    std::vector<Record> out;
    out.reserve(array.size());
    for (const auto& element : array) {
        if (!element.is_object())
            wrongKind(key, "a list of objects");
        out.push_back(read(element));
    }
    return out;
}

template <typename T>
OrderedJson orNull(const std::optional<T>& value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

OrderedJson nameOrNull(const std::optional<Name>& name)
{
    return name ? name->toJson() : OrderedJson(nullptr);
}

const OrderedJson& ensureObject(const OrderedJson& value)
{
    if (!value.is_object())
        throw FormFormatException("Expected a JSON object");
    return value;
}

constexpr std::array<std::pair<std::string_view, ButtonAction>, 18> kActionTexts{{
    {"retry", ButtonAction::retry},
    {"submit", ButtonAction::submit},
    {"delete_account", ButtonAction::submit},
    {"exit", ButtonAction::exit},
    {"open_email", ButtonAction::openEmail},
    {"resend_email", ButtonAction::resendEmail},
    {"registration", ButtonAction::registration},
    {"login", ButtonAction::login},
    {"subsequentLogin", ButtonAction::subsequentLogin},
    {"forgotPassword", ButtonAction::forgotPassword},
    {"changePassword", ButtonAction::changePassword},
    {"reload_flow", ButtonAction::reloadFlow},
    {"logout", ButtonAction::logout},
    {"biometricAppLock", ButtonAction::biometricAppLock},
    {"removeAccount", ButtonAction::removeAccount},
    {"showPopup", ButtonAction::showPopup},
    {"showPopupAndSubmit", ButtonAction::showPopupAndSubmit},
    {"forgotPin", ButtonAction::forgotPin},
}};

} // namespace

std::string toString(JsonFormFieldType type)
{
    static constexpr std::array<std::string_view, 12> kNames{
        "textField", "password", "date",      "otp",       "button",   "displayText",
        "symbol",    "changeTextField", "buttonWithBiometric", "biometric", "username", "checkbox"};
    return "JsonFormFieldType." + std::string(kNames.at(static_cast<std::size_t>(type)));
}

std::string toString(JsonFormScope scope)
{
    static constexpr std::array<std::string_view, 6> kNames{"login",     "subsequentLogin", "removeDevice",
                                                            "changePin", "removeUserAuth",  "forgotPin"};
    return "JsonFormScope." + std::string(kNames.at(static_cast<std::size_t>(scope)));
}

ButtonAction actionEnumForStr(const std::optional<std::string>& text)
{
    if (!text)
        return ButtonAction::ok;
    for (const auto& [written, action] : kActionTexts) {
        if (*text == written)
            return action;
    }
    return ButtonAction::ok;
}

std::string toString(ButtonAction action)
{
    if (action == ButtonAction::ok)
        return "ok";
    for (const auto& [written, candidate] : kActionTexts) {
        if (candidate == action && written != "delete_account")
            return std::string(written);
    }
    return "ok";
}

Name::Name(std::optional<std::string> en, std::optional<std::string> tr)
    : m_en(std::move(en)), m_tr(std::move(tr))
{
    OrderedJson object = OrderedJson::object();
    object["en"] = orNull(m_en);
    object["tr"] = orNull(m_tr);
    m_translations = std::move(object);
}

Name Name::fromJson(const OrderedJson& object)
{
    Name name;
    const OrderedJson& checked = ensureObject(object);
    name.m_en = optText(checked, "en");
    name.m_tr = optText(checked, "tr");
    name.m_translations = checked;
    return name;
}

OrderedJson Name::toJson() const
{
    OrderedJson object = OrderedJson::object();
    object["en"] = orNull(m_en);
    object["tr"] = orNull(m_tr);
    return object;
}

std::optional<std::string> Name::getLocaleName() const
{
    if (!m_translations || m_translations->empty())
        return std::nullopt;
    const auto en = m_translations->find("en");
    const OrderedJson& chosen = en != m_translations->end() ? *en : m_translations->begin().value();
    if (!chosen.is_string())
        return std::nullopt;
    return chosen.get<std::string>();
}

ButtonModel ButtonModel::fromMap(const OrderedJson& object)
{
    ButtonModel button;
    const OrderedJson* text = member(object, "text");
    if (!text)
        throw FormFormatException("Key \"text\": required");
    if (!text->is_object())
        wrongKind("text", "an object");
    button.text = Name::fromJson(*text);
    button.action = actionEnumForStr(optText(object, "action"));
    const OrderedJson* include = member(object, "includeInFormElement");
    button.includeInFormElement = include && include->is_string() && include->get<std::string>() == "true";
    button.key = optText(object, "key");
    return button;
}

OrderedJson ButtonModel::toMap() const
{
    OrderedJson object = OrderedJson::object();
    object["action"] = toString(action);
    object["text"] = text.toJson();
    object["includeInFormElement"] = includeInFormElement ? "true" : "false";
    object["key"] = key.value_or("null");
    return object;
}

ResendCodeModel ResendCodeModel::fromMap(const OrderedJson& object)
{
    ResendCodeModel model;
    const auto resend = optFlag(object, "resend");
    if (!resend)
        throw FormFormatException("Key \"resend\": required");
    model.resend = *resend;
    model.resendButtonText = optName(object, "resendButtonText");
    model.resendTimerText = optName(object, "resendTimerText");
    model.timer = optInteger(object, "timer");
    return model;
}

OrderedJson ResendCodeModel::toMap() const
{
    OrderedJson object = OrderedJson::object();
    object["resend"] = resend;
    object["resendButtonText"] = nameOrNull(resendButtonText);
    object["resendTimerText"] = nameOrNull(resendTimerText);
    object["timer"] = orNull(timer);
    return object;
}

ResendCodeModel ResendCodeModel::copyWith() const
{
    ResendCodeModel copy = *this;
    copy.resend = true;
    return copy;
}

Attributes Attributes::fromJson(const OrderedJson& object)
{
    Attributes a;
    a.minLength = optInteger(object, "minLength");
    a.maxLength = optInteger(object, "maxLength");
    a.regex = optText(object, "regex");
    a.allowedChars = optText(object, "allowedChars");
    a.mask = optText(object, "mask");
    a.dateFormat = optText(object, "dateFormat");
    a.optional = optFlag(object, "optional");
    a.otpExpiry = optInteger(object, "otpExpiry");
    a.otpRetryTime = optInteger(object, "otpRetryTime");
    a.smsMsgTemplate = optText(object, "smsMsgTemplate");
    a.editable = optFlag(object, "editable");
    if (const OrderedJson* button = optObject(object, "actionButton"))
        a.actionButton = ButtonModel::fromMap(*button);
    if (const OrderedJson* resend = optObject(object, "resendCodeModel"))
        a.resendCodeModel = ResendCodeModel::fromMap(*resend);
    a.saveInputs = optFlag(object, "saveInputs");
    a.capitalize = optFlag(object, "capitalize").value_or(false);
    return a;
}

OrderedJson Attributes::toJson() const
{
    OrderedJson object = OrderedJson::object();
    object["minLength"] = orNull(minLength);
    object["maxLength"] = orNull(maxLength);
    object["regex"] = orNull(regex);
    object["allowedChars"] = orNull(allowedChars);
    object["mask"] = orNull(mask);
    object["dateFormat"] = orNull(dateFormat);
    object["optional"] = orNull(optional);
    object["otpExpiry"] = orNull(otpExpiry);
    object["otpRetryTime"] = orNull(otpRetryTime);
    object["smsMsgTemplate"] = orNull(smsMsgTemplate);
    object["editable"] = orNull(editable);
    object["actionButton"] = actionButton ? actionButton->toMap() : OrderedJson(nullptr);
    object["resendCodeModel"] = resendCodeModel ? resendCodeModel->toMap() : OrderedJson(nullptr);
    object["saveInputs"] = orNull(saveInputs);
    object["capitalize"] = capitalize;
    return object;
}

Attributes Attributes::copyWith() const
{
    Attributes copy = *this;
    copy.saveInputs = false;
    return copy;
}

FormErrorModel FormErrorModel::fromJson(std::string_view text)
{
    return fromMap(ensureObject(decodeJson(text)));
}

FormErrorModel FormErrorModel::fromMap(const OrderedJson& object)
{
    FormErrorModel model;
    model.errorCode = optText(object, "errorCode");
    model.bottomPopUpTitle = optName(object, "bottomPopUpTitle");
    model.title = optName(object, "title");
    model.errorMessage = optName(object, "errorMessage");
    model.severe = optFlag(object, "severe").value_or(false);
    const OrderedJson* buttons = member(object, "buttons");
    if (!buttons)
        throw FormFormatException("Key \"buttons\": required");
    if (!buttons->is_array())
        wrongKind("buttons", "a list");
    model.buttons = listOf<ButtonModel>(*buttons, "buttons", ButtonModel::fromMap);
    return model;
}

OrderedJson FormErrorModel::toMap() const
{
    OrderedJson object = OrderedJson::object();
    object["errorCode"] = orNull(errorCode);
    object["title"] = nameOrNull(title);
    object["errorMessage"] = nameOrNull(errorMessage);
    OrderedJson list = OrderedJson::array();
    for (const auto& button : buttons)
        list.push_back(button.toMap());
    object["buttons"] = std::move(list);
    return object;
}

FormFieldModel FormFieldModel::fromMap(const OrderedJson& object)
{
    FormFieldModel field;
    field.key = optText(object, "key");
    field.attName = optText(object, "attName");
    field.type = optText(object, "type");
    field.value = optText(object, "value");
    field.name = optName(object, "name");
    field.isClicked = optFlag(object, "isClicked");
    field.placeholder = optName(object, "placeholder");
    if (const OrderedJson* attributes = optObject(object, "attributes"))
        field.attributes = Attributes::fromJson(*attributes);
    if (const OrderedJson* error = optObject(object, "error"))
        field.error = FormErrorModel::fromMap(*error);
    return field;
}

OrderedJson FormFieldModel::toMap() const
{
    OrderedJson object = OrderedJson::object();
    object["key"] = orNull(key);
    object["attName"] = orNull(attName);
    object["type"] = orNull(type);
    object["value"] = orNull(value);
    if (name)
        object["name"] = name->toJson();
    object["isClicked"] = orNull(isClicked);
    if (placeholder)
        object["placeholder"] = placeholder->toJson();
    if (attributes)
        object["attributes"] = attributes->toJson();
    if (error)
        object["error"] = error->toMap();
    return object;
}

FormFieldModel FormFieldModel::copyWith(std::optional<std::string> newValue) const
{
    FormFieldModel copy = *this;
    if (newValue)
        copy.value = std::move(newValue);
    return copy;
}

JsonFormFieldType FormFieldModel::getType() const
{
    static constexpr std::array<std::pair<std::string_view, JsonFormFieldType>, 12> kTypes{{
        {"text", JsonFormFieldType::textField},
        {"password", JsonFormFieldType::password},
        {"date", JsonFormFieldType::date},
        {"otp", JsonFormFieldType::otp},
        {"button", JsonFormFieldType::button},
        {"displayText", JsonFormFieldType::displayText},
        {"symbol", JsonFormFieldType::symbol},
        {"changeText", JsonFormFieldType::changeTextField},
        {"buttonWithBiometric", JsonFormFieldType::buttonWithBiometric},
        {"biometric", JsonFormFieldType::biometric},
        {"username", JsonFormFieldType::username},
        {"checkbox", JsonFormFieldType::checkbox},
    }};
    if (type) {
        for (const auto& [text, kind] : kTypes) {
            if (*type == text)
                return kind;
        }
    }
    return JsonFormFieldType::textField;
}

FormModel FormModel::fromJson(std::string_view text)
{
    return fromMap(ensureObject(decodeJson(text)));
}

FormModel FormModel::fromMap(const OrderedJson& object)
{
    FormModel form;
    form.formId = optText(object, "formId");
    form.formDisplayTitle = optName(object, "formDisplayTitle");
    form.formDescription = optName(object, "formDescription");
    form.formDisplayHeader = optFlag(object, "formDisplayHeader").value_or(false);
    const OrderedJson* inputs = member(object, "formInputs");
    if (!inputs)
        throw FormFormatException("Key \"formInputs\": required");
    if (!inputs->is_array())
        wrongKind("formInputs", "a list");
    form.fields = listOf<FormFieldModel>(*inputs, "formInputs", FormFieldModel::fromMap);
    if (const OrderedJson* buttons = member(object, "formDisplayButtons")) {
        if (!buttons->is_array())
            wrongKind("formDisplayButtons", "a list");
        form.formDisplayButtons = listOf<ButtonModel>(*buttons, "formDisplayButtons", ButtonModel::fromMap);
    }
    form.formActionStatus = optFlag(object, "formActionStatus");
    form.executeAction = optText(object, "executeAction");
    form.showPreviousInputs = optFlag(object, "showPreviousInputs");
    form.backButtonAction = actionEnumForStr(optText(object, "backButtonAction"));
    return form;
}

OrderedJson FormModel::toMap() const
{
    OrderedJson object = OrderedJson::object();
    object["formId"] = orNull(formId);
    object["formDisplayTitle"] = nameOrNull(formDisplayTitle);
    object["formDescription"] = nameOrNull(formDescription);
    object["formDisplayHeader"] = formDisplayHeader;
    OrderedJson inputs = OrderedJson::array();
    for (const auto& field : fields)
        inputs.push_back(field.toMap());
    object["formInputs"] = std::move(inputs);
    OrderedJson buttons = OrderedJson::array();
    for (const auto& button : formDisplayButtons)
        buttons.push_back(button.toMap());
    object["formDisplayButtons"] = std::move(buttons);
    object["formActionStatus"] = orNull(formActionStatus);
    object["proceedAction"] = nullptr;
    object["executeAction"] = orNull(executeAction);
    object["showPreviousInputs"] = orNull(showPreviousInputs);
    object["backButtonAction"] = backButtonAction ? OrderedJson(toString(*backButtonAction)) : OrderedJson(nullptr);
    return object;
}

std::string FormModel::toJson() const
{
    return encodeJson(toMap());
}

FormModel FormModel::copyWith(std::optional<std::vector<FormFieldModel>> newFields,
                              std::optional<bool> newFormActionStatus) const
{
    FormModel copy;
    copy.formId = formId;
    copy.formDisplayTitle = formDisplayTitle;
    copy.formDescription = formDescription;
    copy.formDisplayHeader = formDisplayHeader;
    copy.formDisplayButtons = formDisplayButtons;
    copy.executeAction = executeAction;
    copy.fields = newFields ? std::move(*newFields) : fields;
    copy.formActionStatus = newFormActionStatus ? *newFormActionStatus : formActionStatus;
    return copy;
}

OrderedJson decodeJson(std::string_view text)
{
    try {
        const OrderedJson::parser_callback_t limitDepth = [](int depth, OrderedJson::parse_event_t, OrderedJson&) {
            if (depth > kMaxJsonDepth)
                throw FormFormatException("JSON nested too deeply");
            return true;
        };
        return OrderedJson::parse(text.begin(), text.end(), limitDepth);
    } catch (const OrderedJson::parse_error& error) {
        throw FormFormatException("Not a JSON text", static_cast<std::int64_t>(error.byte));
    }
}

std::string encodeJson(const OrderedJson& value)
{
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

} // namespace headless_v2
