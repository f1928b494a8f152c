/*
 * Reads forms, fields, buttons, errors and names from JSON into typed records and writes them
 * back. Text goes through decodeJson, which limits nesting and parses; the read functions then
 * check the kind of each value and move nested name objects out of the tree. They therefore need a
 * tree they may spoil: fromJson owns the one it parsed, and fromMap works on a copy. In the other
 * direction the write methods alone fix key order and defaults, and toMap parses their text back
 * into a tree. Input that breaks the rules ends in a FormFormatException.
 */
#include "headless_v2/src/domain/model/form_model.h"

#include "headless_v2/src/domain/model/internal/json_text_writer.h"

#include <array>
#include <utility>

namespace headless_v2 {
namespace {

// Being marked as not returning lets optInteger end with this call and no return value. The
// message reads, for instance: Key "timer": expected an integer.
[[noreturn]] void wrongKind(std::string_view key, std::string_view expected)
{
    throw FormFormatException("Key \"" + std::string(key) + "\": expected " + std::string(expected));
}

using internal::JsonTextWriter;

// Absent and null are the same: nothing.
const OrderedJson* member(const OrderedJson& object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// Reuses the const lookup so that the rule for null stands in one place. Casting const away is
// allowed because the caller's object is not const.
OrderedJson* member(OrderedJson& object, std::string_view key)
{
    return const_cast<OrderedJson*>(member(static_cast<const OrderedJson&>(object), key));
}

// Kinds are not converted: a number under a text key throws instead of becoming its digits.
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

// The parser stores non-negative integers as unsigned and negative ones as signed, so both kinds
// must be accepted. 9223372036854775807 passes, while 9223372036854775808 would not fit and
// throws. 5.0 is a floating-point value and throws too.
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

// Hands out a pointer into the caller's tree, not a copy, so that the reader can move parts out of
// it. Null when the key is absent or holds null.
OrderedJson* optObject(OrderedJson& object, std::string_view key)
{
    OrderedJson* value = member(object, key);
    if (value && !value->is_object())
        wrongKind(key, "an object");
    return value;
}

// Moves the nested object out of the tree, so the value under this key is spent afterwards; each
// name key can be read just once.
std::optional<Name> optName(OrderedJson& object, std::string_view key)
{
    OrderedJson* value = optObject(object, key);
    if (!value)
        return std::nullopt;
    return Name::take(std::move(*value));
}

// The caller must already have checked that the value is an array. An empty array gives an empty
// list, but a null or any other element that is not an object fails the whole list, and the error
// names the list's key.
template <typename Record, typename Read>
std::vector<Record> listOf(OrderedJson& array, std::string_view key, Read read)
{
    std::vector<Record> out;
    out.reserve(array.size());
    for (auto& element : array) {
        if (!element.is_object())
            wrongKind(key, "a list of objects");
        out.push_back(read(element));
    }
    return out;
}

// Keeps the key with a null value for an absent name. FormFieldModel::write does otherwise and
// leaves the key out.
void writeName(JsonTextWriter& out, const std::optional<Name>& name)
{
    if (name)
        name->write(out);
    else
        out.null();
}

template <typename Record>
void writeList(JsonTextWriter& out, const std::vector<Record>& list)
{
    out.beginArray();
    for (const auto& record : list)
        record.write(out);
    out.endArray();
}

// The tree form of what a record writes as text: the text is the one source of the
// key order and the normalisations.
template <typename Record>
OrderedJson treeOf(const Record& record)
{
    // Goes through write, so write must never be built on toMap or toJson of the same record: the
    // two would call each other without end.
    std::string text;
    JsonTextWriter out(text);
    record.write(out);
    return OrderedJson::parse(text);
}


// Gives back the reference it was passed, so a check and a copy fit in one expression. The message
// has no key because the value checked is the outermost one.
const OrderedJson& ensureObject(const OrderedJson& value)
{
    if (!value.is_object())
        throw FormFormatException("Expected a JSON object");
    return value;
}

// Serves both directions. "ok" is missing on purpose of the lookups: both fall back to it when
// nothing matches, so an action without an entry here would be written as "ok". The size must
// equal the number of entries, because spare ones would be empty texts that match an empty action.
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

// The name is picked by the enumerator's number, so this list must follow the order of the
// enumerators; a number past its end makes at() throw. These names differ from the texts in JSON:
// getType reads "text", and this gives "textField".
std::string toString(JsonFormFieldType type)
{
    static constexpr std::array<std::string_view, 12> kNames{
        "textField", "password", "date",      "otp",       "button",   "displayText",
        "symbol",    "changeTextField", "buttonWithBiometric", "biometric", "username", "checkbox"};
    return "JsonFormFieldType." + std::string(kNames.at(static_cast<std::size_t>(type)));
}

// Like the list above, it depends on the order of the enumerators.
std::string toString(JsonFormScope scope)
{
    static constexpr std::array<std::string_view, 6> kNames{"login",     "subsequentLogin", "removeDevice",
                                                            "changePin", "removeUserAuth",  "forgotPin"};
    return "JsonFormScope." + std::string(kNames.at(static_cast<std::size_t>(scope)));
}

// An unknown action is no error: it becomes ok, just as an absent one does. The comparison is
// exact, so "Submit" gives ok and "submit" gives submit.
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
        // Two texts stand for submit, and skipping one makes the result independent of the table's
        // order. A button read with "delete_account" is thus written back as "submit".
        if (candidate == action && written != "delete_account")
            return std::string(written);
    }
    return "ok";
}

// Both keys are put into the translations even when their value is absent. getLocaleName then
// finds "en" holding null and returns nothing, even if the other text is set.
Name::Name(std::optional<std::string> en, std::optional<std::string> tr)
    : m_en(std::move(en)), m_tr(std::move(tr))
{
    OrderedJson object = OrderedJson::object();
    object["en"] = m_en ? OrderedJson(*m_en) : OrderedJson(nullptr);
    object["tr"] = m_tr ? OrderedJson(*m_tr) : OrderedJson(nullptr);
    m_translations = std::move(object);
}

Name Name::fromJson(const OrderedJson& object)
{
    return take(OrderedJson(ensureObject(object)));
}

// The texts must be read before the object is moved into the translations, since the move empties
// it. The whole object is kept, so languages other than "en" and "tr" remain available to
// getLocaleName.
Name Name::take(OrderedJson&& object)
{
    Name name;
    ensureObject(object);
    name.m_en = optText(object, "en");
    name.m_tr = optText(object, "tr");
    name.m_translations = std::move(object);
    return name;
}

OrderedJson Name::toJson() const
{
    return treeOf(*this);
}

// Writes the two fixed keys and no other translation: a name read from {"en":"Yes","de":"Ja"} is
// written with "en" as "Yes" and "tr" as null.
void Name::write(JsonTextWriter& out) const
{
    out.beginObject();
    out.key("en");
    out.value(m_en);
    out.key("tr");
    out.value(m_tr);
    out.endObject();
}

// Takes "en" whenever that key exists, otherwise the first translation in document order:
// {"de":"Ja","tr":"Evet"} gives "Ja". An "en" that is null does not fall back to the others; the
// result is nothing.
std::optional<std::string> Name::getLocaleName() const
{
    // Must come before the lookup below, which reads the first member and needs one to exist.
    if (!m_translations || m_translations->empty())
        return std::nullopt;
    const auto en = m_translations->find("en");
    const OrderedJson& chosen = en != m_translations->end() ? *en : m_translations->begin().value();
    if (!chosen.is_string())
        return std::nullopt;
    return chosen.get<std::string>();
}

namespace {

// The text is the one required member. Null counts as missing, so it gives the "required" message
// and not the one about the wrong kind.
ButtonModel readButton(OrderedJson& object)
{
    ButtonModel button;
    OrderedJson* text = member(object, "text");
    if (!text)
        throw FormFormatException("Key \"text\": required");
    if (!text->is_object())
        wrongKind("text", "an object");
    button.text = Name::take(std::move(*text));
    button.action = actionEnumForStr(optText(object, "action"));
    const OrderedJson* include = member(object, "includeInFormElement");
    // The flag travels as text, so just the string "true" sets it. A JSON true, like any other
    // value, gives false without an error.
    button.includeInFormElement = include && include->is_string() && include->get<std::string>() == "true";
    button.key = optText(object, "key");
    return button;
}

ResendCodeModel readResend(OrderedJson& object)
{
    ResendCodeModel model;
    const auto resend = optFlag(object, "resend");
    // Tests whether the flag is there, not what it says: false is a valid value, and only an
    // absent or null one is refused.
    if (!resend)
        throw FormFormatException("Key \"resend\": required");
    model.resend = *resend;
    model.resendButtonText = optName(object, "resendButtonText");
    model.resendTimerText = optName(object, "resendTimerText");
    model.timer = optInteger(object, "timer");
    return model;
}

// Nothing is required at this level, so an empty object is valid. Absent values stay absent, apart
// from capitalize, which becomes false. A nested button or resend model still has to meet its own
// requirements, and its error ends the whole read.
Attributes readAttributes(OrderedJson& object)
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
    if (OrderedJson* button = optObject(object, "actionButton"))
        a.actionButton = readButton(*button);
    if (OrderedJson* resend = optObject(object, "resendCodeModel"))
        a.resendCodeModel = readResend(*resend);
    a.saveInputs = optFlag(object, "saveInputs");
    a.capitalize = optFlag(object, "capitalize").value_or(false);
    return a;
}

FormErrorModel readError(OrderedJson& object)
{
    FormErrorModel model;
    model.errorCode = optText(object, "errorCode");
    model.bottomPopUpTitle = optName(object, "bottomPopUpTitle");
    model.title = optName(object, "title");
    model.errorMessage = optName(object, "errorMessage");
    model.severe = optFlag(object, "severe").value_or(false);
    // The list must be present but may be empty.
    OrderedJson* buttons = member(object, "buttons");
    if (!buttons)
        throw FormFormatException("Key \"buttons\": required");
    if (!buttons->is_array())
        wrongKind("buttons", "a list");
    model.buttons = listOf<ButtonModel>(*buttons, "buttons", readButton);
    return model;
}

// All members are optional. The type is kept as its text and interpreted later by getType, so a
// type unknown here is still written back unchanged.
FormFieldModel readField(OrderedJson& object)
{
    FormFieldModel field;
    field.key = optText(object, "key");
    field.attName = optText(object, "attName");
    field.type = optText(object, "type");
    field.value = optText(object, "value");
    field.name = optName(object, "name");
    field.isClicked = optFlag(object, "isClicked");
    field.placeholder = optName(object, "placeholder");
    if (OrderedJson* attributes = optObject(object, "attributes"))
        field.attributes = readAttributes(*attributes);
    if (OrderedJson* error = optObject(object, "error"))
        field.error = readError(*error);
    return field;
}

FormModel readForm(OrderedJson& object)
{
    FormModel form;
    form.formId = optText(object, "formId");
    form.formDisplayTitle = optName(object, "formDisplayTitle");
    form.formDescription = optName(object, "formDescription");
    form.formDisplayHeader = optFlag(object, "formDisplayHeader").value_or(false);
    OrderedJson* inputs = member(object, "formInputs");
    if (!inputs)
        throw FormFormatException("Key \"formInputs\": required");
    if (!inputs->is_array())
        wrongKind("formInputs", "a list");
    form.fields = listOf<FormFieldModel>(*inputs, "formInputs", readField);
    // Unlike "formInputs", this list may be absent or null; the form's buttons then stay as they
    // were created.
    if (OrderedJson* buttons = member(object, "formDisplayButtons")) {
        if (!buttons->is_array())
            wrongKind("formDisplayButtons", "a list");
        form.formDisplayButtons = listOf<ButtonModel>(*buttons, "formDisplayButtons", readButton);
    }
    form.formActionStatus = optFlag(object, "formActionStatus");
    form.executeAction = optText(object, "executeAction");
    form.showPreviousInputs = optFlag(object, "showPreviousInputs");
    // Reading sets an action in every case, ok when the key is absent, so a form that was just
    // read writes "ok" here and not null.
    form.backButtonAction = actionEnumForStr(optText(object, "backButtonAction"));
    return form;
}

} // namespace

ButtonModel ButtonModel::fromMap(const OrderedJson& object)
{
    // The copy is needed because readButton moves the text out of the tree it is given; the
    // caller's object stays whole. The other fromMap methods copy for the same reason.
    OrderedJson copy = ensureObject(object);
    return readButton(copy);
}

OrderedJson ButtonModel::toMap() const
{
    return treeOf(*this);
}

// The flag is written as a text, the form readButton expects. An absent key becomes the text
// "null" and not a JSON null, so reading the result back gives a key that is present and holds
// "null".
void ButtonModel::write(JsonTextWriter& out) const
{
    out.beginObject();
    out.key("action");
    out.string(toString(action));
    out.key("text");
    text.write(out);
    out.key("includeInFormElement");
    out.string(includeInFormElement ? "true" : "false");
    out.key("key");
    out.string(key ? std::string_view(*key) : std::string_view("null"));
    out.endObject();
}

ResendCodeModel ResendCodeModel::fromMap(const OrderedJson& object)
{
    OrderedJson copy = ensureObject(object);
    return readResend(copy);
}

OrderedJson ResendCodeModel::toMap() const
{
    return treeOf(*this);
}

void ResendCodeModel::write(JsonTextWriter& out) const
{
    out.beginObject();
    out.key("resend");
    out.boolean(resend);
    out.key("resendButtonText");
    writeName(out, resendButtonText);
    out.key("resendTimerText");
    writeName(out, resendTimerText);
    out.key("timer");
    out.value(timer);
    out.endObject();
}

// Differs from its source in one value: resend is true in the copy, whatever it was before.
ResendCodeModel ResendCodeModel::copyWith() const
{
    ResendCodeModel copy = *this;
    copy.resend = true;
    return copy;
}

Attributes Attributes::fromJson(const OrderedJson& object)
{
    OrderedJson copy = ensureObject(object);
    return readAttributes(copy);
}

OrderedJson Attributes::toJson() const
{
    return treeOf(*this);
}

// Every key is written, with null for an absent value, so the set and the order of keys do not
// depend on the content.
void Attributes::write(JsonTextWriter& out) const
{
    out.beginObject();
    out.key("minLength");
    out.value(minLength);
    out.key("maxLength");
    out.value(maxLength);
    out.key("regex");
    out.value(regex);
    out.key("allowedChars");
    out.value(allowedChars);
    out.key("mask");
    out.value(mask);
    out.key("dateFormat");
    out.value(dateFormat);
    out.key("optional");
    out.value(optional);
    out.key("otpExpiry");
    out.value(otpExpiry);
    out.key("otpRetryTime");
    out.value(otpRetryTime);
    out.key("smsMsgTemplate");
    out.value(smsMsgTemplate);
    out.key("editable");
    out.value(editable);
    out.key("actionButton");
    if (actionButton)
        actionButton->write(out);
    else
        out.null();
    out.key("resendCodeModel");
    if (resendCodeModel)
        resendCodeModel->write(out);
    else
        out.null();
    out.key("saveInputs");
    out.value(saveInputs);
    out.key("capitalize");
    out.boolean(capitalize);
    out.endObject();
}

// The copy has saveInputs set to false, not absent, so it is written as false even when the source
// had no value.
Attributes Attributes::copyWith() const
{
    Attributes copy = *this;
    copy.saveInputs = false;
    return copy;
}

// The parsed tree is local, so readError may move names out of it and no copy is needed as in
// fromMap.
FormErrorModel FormErrorModel::fromJson(std::string_view text)
{
    OrderedJson object = decodeJson(text);
    ensureObject(object);
    return readError(object);
}

FormErrorModel FormErrorModel::fromMap(const OrderedJson& object)
{
    OrderedJson copy = ensureObject(object);
    return readError(copy);
}

OrderedJson FormErrorModel::toMap() const
{
    return treeOf(*this);
}

// The pop-up title and the severe flag are read but not written. After a trip through toMap and
// fromMap the title is absent and severe is false.
void FormErrorModel::write(JsonTextWriter& out) const
{
    out.beginObject();
    out.key("errorCode");
    out.value(errorCode);
    out.key("title");
    writeName(out, title);
    out.key("errorMessage");
    writeName(out, errorMessage);
    out.key("buttons");
    writeList(out, buttons);
    out.endObject();
}

FormFieldModel FormFieldModel::fromMap(const OrderedJson& object)
{
    OrderedJson copy = ensureObject(object);
    return readField(copy);
}

OrderedJson FormFieldModel::toMap() const
{
    return treeOf(*this);
}

// Two rules for absent values: the plain ones and isClicked keep their key with null, while name,
// placeholder, attributes and error lose the key altogether. A field with just a key set is
// written with five members.
void FormFieldModel::write(JsonTextWriter& out) const
{
    out.beginObject();
    out.key("key");
    out.value(key);
    out.key("attName");
    out.value(attName);
    out.key("type");
    out.value(type);
    out.key("value");
    out.value(value);
    if (name) {
        out.key("name");
        name->write(out);
    }
    out.key("isClicked");
    out.value(isClicked);
    if (placeholder) {
        out.key("placeholder");
        placeholder->write(out);
    }
    if (attributes) {
        out.key("attributes");
        attributes->write(out);
    }
    if (error) {
        out.key("error");
        error->write(out);
    }
    out.endObject();
}

// Passing nothing keeps the old value, so this cannot clear it; an empty string does replace it.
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
    // The match is exact, and an absent or unknown type falls through to a text field, so a new
    // type from the server does not stop the form.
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
    OrderedJson object = decodeJson(text);
    ensureObject(object);
    return readForm(object);
}

FormModel FormModel::fromMap(const OrderedJson& object)
{
    OrderedJson copy = ensureObject(object);
    return readForm(copy);
}

OrderedJson FormModel::toMap() const
{
    return treeOf(*this);
}

// Absent names and values appear as null, so the same keys stand in the same order for every form.
void FormModel::write(JsonTextWriter& out) const
{
    out.beginObject();
    out.key("formId");
    out.value(formId);
    out.key("formDisplayTitle");
    writeName(out, formDisplayTitle);
    out.key("formDescription");
    writeName(out, formDescription);
    out.key("formDisplayHeader");
    out.boolean(formDisplayHeader);
    out.key("formInputs");
    writeList(out, fields);
    out.key("formDisplayButtons");
    writeList(out, formDisplayButtons);
    out.key("formActionStatus");
    out.value(formActionStatus);
    // This key has no field in the record: it is written as null, and readForm does not look at
    // it.
    out.key("proceedAction");
    out.null();
    out.key("executeAction");
    out.value(executeAction);
    out.key("showPreviousInputs");
    out.value(showPreviousInputs);
    out.key("backButtonAction");
    if (backButtonAction)
        out.string(toString(*backButtonAction));
    else
        out.null();
    out.endObject();
}

// Writes the text directly without building a tree. The reserved size is just a start; the string
// grows as needed.
std::string FormModel::toJson() const
{
    std::string text;
    text.reserve(1024);
    JsonTextWriter out(text);
    write(out);
    return text;
}

// Starts from a new form and not from a copy of this one, so showPreviousInputs and
// backButtonAction are not carried over. An argument that is not given keeps the present value,
// whereas an empty list of fields replaces the old one.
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
    // The nesting is checked before parsing, on the raw text: cheaper than a parser
    // callback on every value. Brackets inside strings do not count.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and a bracket after
            // it is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Objects and lists share one count. A depth of exactly kMaxJsonDepth still passes,
            // and the error carries the position of the bracket that went beyond it.
            if (++depth > kMaxJsonDepth)
                throw FormFormatException("JSON nested too deeply", static_cast<std::int64_t>(i));
        } else if (c == ']' || c == '}') {
            // The kinds of brackets are not matched here, and stray closing ones may take the
            // count below zero; the parser rejects such texts afterwards.
            --depth;
        }
    }
    try {
        return OrderedJson::parse(text.begin(), text.end());
    } catch (const OrderedJson::parse_error& error) {
        // The parser counts bytes from 1, whereas the position reported by the depth check above
        // starts at 0.
        throw FormFormatException("Not a JSON text", static_cast<std::int64_t>(error.byte));
    } catch (const OrderedJson::exception&) {
        // a number out of range ("1E400") is thrown as out_of_range, not as a parse error
        throw FormFormatException("Not a JSON text");
    }
}

std::string encodeJson(const OrderedJson& value)
{
    // The -1 gives one line without added blanks, and the false leaves characters beyond ASCII
    // unescaped. With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default
    // handler would throw.
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

} // namespace headless_v2
