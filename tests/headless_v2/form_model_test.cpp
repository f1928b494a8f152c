#include "headless_v2/src/domain/model/form_model.h"

#include <gtest/gtest.h>

namespace headless_v2 {
namespace {

FormModel read(const std::string& text)
{
    return FormModel::fromJson(text);
}

// A description with one field; `field` and `rest` are spliced in.
std::string form(const std::string& field, const std::string& rest = "")
{
    return R"({"formId":"f","formInputs":[)" + field + "]" + rest + "}";
}

TEST(FormModelTest, ReadingFailsOnWrongKindsAndMissingRequiredKeys)
{
    const char* failing[] = {
        R"({"formId":"f"})",                                             // no formInputs
        R"({"formId":"f","formInputs":{}})",                             // not an array
        R"({"formId":"f","formInputs":[1]})",                            // element no object
        R"({"formId":1,"formInputs":[]})",                               // formId no text
        R"({"formId":"f","formDisplayHeader":"true","formInputs":[]})",  // flag as text
        R"({"formId":"f","formInputs":[{"attributes":{"minLength":4.0}}]})",
        R"({"formId":"f","formInputs":[],"formDisplayButtons":[{"action":"ok"}]})", // button without text
        R"({"formId":"f","formInputs":[],"formDisplayButtons":[{"text":null}]})",
        R"({"formId":"f","formInputs":[],"formDisplayTitle":"t"})",      // Name no object
        R"({"formId":"f","formInputs":[],"formDisplayTitle":{"en":1}})", // en no text
        R"({"formId":"f","formInputs":[{"error":{"title":{}}}]})",       // error without buttons
        R"({"formId":"f","formInputs":[{"attributes":{"resendCodeModel":{}}}]})", // resend required
        R"([])",
        R"(not json)",
        R"({"formId":"f","formInputs":[],"x":1E400})", // out of range: still a format error
        "",
    };
    for (const char* text : failing)
        EXPECT_THROW((void)read(text), FormFormatException) << text;

    const auto ok = read(R"({"formId":"f","formInputs":[],"formDisplayTitle":{"de":1},)"
                         R"("formDisplayButtons":[{"text":{}}]})");
    EXPECT_TRUE(ok.fields.empty());
    EXPECT_FALSE(ok.formDisplayHeader);
    EXPECT_FALSE(ok.formDisplayButtons.at(0).text.getLocaleName()); // caller's fallback label
    EXPECT_EQ(read(form(R"({"attributes":{"minLength":4}})")).fields[0].attributes->minLength, 4);
    EXPECT_THROW((void)read(std::string(200, '[') + std::string(200, ']')), FormFormatException);
}

TEST(FormModelTest, NameShowsEnglishElseTheFirstEntry)
{
    const struct
    {
        const char* json;
        std::optional<std::string> shown;
    } cases[] = {
        {R"({"de":"Hallo","en":"Hello"})", "Hello"},
        {R"({"de":"Hallo","fr":"Salut"})", "Hallo"},
        {R"({"de":"Hallo","en":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"de":5})", std::nullopt}, // neither text nor null: nothing to show
    };
    for (const auto& c : cases)
        EXPECT_EQ(Name::fromJson(OrderedJson::parse(c.json)).getLocaleName(), c.shown) << c.json;
    EXPECT_EQ(Name::fromJson(OrderedJson::parse(R"({"de":"Hallo","en":"Hello"})")).toJson().dump(),
              R"({"en":"Hello","tr":null})");
    EXPECT_EQ(Name("a", std::nullopt).getLocaleName(), "a");
}

TEST(FormModelTest, ButtonActionsReadAndWriteByTheirTable)
{
    const struct
    {
        const char* read;
        const char* written;
    } cases[] = {
        {"delete_account", "submit"}, {"submit", "submit"},   {"ok", "ok"},
        {"openEmail", "ok"},          {"SUBMIT", "ok"},       {"open_email", "open_email"},
        {"reload_flow", "reload_flow"}, {"forgotPin", "forgotPin"}, {"showPopupAndSubmit", "showPopupAndSubmit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toString(actionEnumForStr(std::string(c.read))), c.written) << c.read;
    EXPECT_EQ(actionEnumForStr(std::nullopt), ButtonAction::ok);
    EXPECT_EQ(toString(JsonFormScope::login), "JsonFormScope.login");
    EXPECT_EQ(toString(JsonFormFieldType::changeTextField), "JsonFormFieldType.changeTextField");
}

TEST(FormModelTest, FieldKindsGoByTheExactTypeText)
{
    const struct
    {
        const char* type;
        JsonFormFieldType kind;
    } cases[] = {
        {"text", JsonFormFieldType::textField},       {"changeText", JsonFormFieldType::changeTextField},
        {"otp", JsonFormFieldType::otp},              {"Password", JsonFormFieldType::textField},
        {"biometric", JsonFormFieldType::biometric},  {"checkbox", JsonFormFieldType::checkbox},
        {"whatever", JsonFormFieldType::textField},
    };
    for (const auto& c : cases) {
        FormFieldModel field;
        field.type = c.type;
        EXPECT_EQ(field.getType(), c.kind) << c.type;
    }
    EXPECT_EQ(FormFieldModel{}.getType(), JsonFormFieldType::textField);
}

// The exact text a post sends back, with every normalisation of the writers.
TEST(FormModelTest, WritesBackInExactKeyOrderWithTheLossyRules)
{
    const std::string page = R"({"backButtonAction":"login","showPreviousInputs":true,"extra":1,)"
        R"("formInputs":[{"type":"otp","key":"k","name":{"de":"D","en":"E"},"unknown":[],)"
        R"("attributes":{"maxLength":4,"saveInputs":true,"actionButton":{"text":{"en":"Go"},"action":"delete_account",)"
        R"("includeInFormElement":true},"resendCodeModel":{"resend":false,"timer":30}},)"
        R"("error":{"severe":true,"bottomPopUpTitle":null,"errorCode":"E1","buttons":[]}}],)"
        R"("formId":"otp-form","formDisplayButtons":[{"text":{"en":"Next"},"includeInFormElement":"true","key":"n"}],)"
        R"("executeAction":"x","formActionStatus":false})";
    const FormModel model = read(page);
    EXPECT_EQ(model.backButtonAction, ButtonAction::login);
    EXPECT_EQ(model.toJson(),
              R"({"formId":"otp-form","formDisplayTitle":null,"formDescription":null,"formDisplayHeader":false,)"
              R"("formInputs":[{"key":"k","attName":null,"type":"otp","value":null,"name":{"en":"E","tr":null},)"
              R"("isClicked":null,"attributes":{"minLength":null,"maxLength":4,"regex":null,"allowedChars":null,)"
              R"("mask":null,"dateFormat":null,"optional":null,"otpExpiry":null,"otpRetryTime":null,)"
              R"("smsMsgTemplate":null,"editable":null,"actionButton":{"action":"submit","text":{"en":"Go","tr":null},)"
              R"("includeInFormElement":"false","key":"null"},"resendCodeModel":{"resend":false,)"
              R"("resendButtonText":null,"resendTimerText":null,"timer":30},"saveInputs":true,"capitalize":false},)"
              R"("error":{"errorCode":"E1","title":null,"errorMessage":null,"buttons":[]}}],)"
              R"("formDisplayButtons":[{"action":"ok","text":{"en":"Next","tr":null},"includeInFormElement":"true",)"
              R"("key":"n"}],"formActionStatus":false,"proceedAction":null,"executeAction":"x",)"
              R"("showPreviousInputs":true,"backButtonAction":"login"})");

    // a post goes through copyWith: the back action and the keep-inputs flag are gone
    auto fields = model.fields;
    fields[0] = fields[0].copyWith(std::string("1234"));
    const std::string posted = model.copyWith(fields).toJson();
    EXPECT_NE(posted.find(R"("value":"1234")"), std::string::npos);
    EXPECT_NE(posted.find(R"("showPreviousInputs":null,"backButtonAction":null})"), std::string::npos);
    // the writers are stable: what was posted, read and posted again, is the same text
    EXPECT_EQ(read(posted).copyWith().toJson(), posted);
}

// The text writer and nlohmann-json's dump agree on every escape.
TEST(FormModelTest, WrittenTextIsWhatAJsonDumpWouldWrite)
{
    FormModel model = read(form(R"({"key":"q\"\\\/\b\f\n\r\t\u0001\u001f\u007f é €𝄞"})"));
    model.fields[0].value = std::string("bad \xff\xc3( utf-8"); // typed text that is not UTF-8
    const std::string written = model.toJson();
    EXPECT_EQ(written, encodeJson(OrderedJson::parse(written)));
    EXPECT_NE(written.find(R"("key":"q\"\\/\b\f\n\r\t\u0001\u001f é €𝄞")"), std::string::npos);
    EXPECT_NE(written.find("bad \xEF\xBF\xBD\xEF\xBF\xBD( utf-8"), std::string::npos);
    EXPECT_EQ(model.toMap(), OrderedJson::parse(written));
}

TEST(FormModelTest, CopiesKeepWhatTheirRulesSay)
{
    const FormModel model = read(form(R"({"key":"a","value":"v"})", R"(,"formActionStatus":true)"));
    EXPECT_EQ(model.copyWith().formActionStatus, true);
    EXPECT_EQ(model.copyWith(std::nullopt, false).formActionStatus, false);
    EXPECT_EQ(model.copyWith().fields, model.fields);
    EXPECT_EQ(model.fields[0].copyWith().value, "v");

    Attributes attributes;
    attributes.saveInputs = true;
    attributes.minLength = 3;
    EXPECT_EQ(attributes.copyWith().saveInputs, false);
    EXPECT_EQ(attributes.copyWith().minLength, 3);
    ResendCodeModel resend;
    resend.timer = 5;
    EXPECT_TRUE(resend.copyWith().resend);
    EXPECT_EQ(resend.copyWith().timer, 5);
}

TEST(FormErrorModelTest, ReadsAndWritesItsKeys)
{
    EXPECT_THROW((void)FormErrorModel::fromJson(R"({"title":{"en":"T"}})"), FormFormatException);
    const auto error = FormErrorModel::fromJson(
        R"({"severe":true,"errorCode":"403","bottomPopUpTitle":{"en":"B"},"title":{"en":"T"},)"
        R"("errorMessage":{"en":"M"},"buttons":[{"text":{"en":"OK"},"action":"retry"}]})");
    EXPECT_TRUE(error.severe);
    EXPECT_TRUE(error.bottomPopUpTitle);
    EXPECT_EQ(error.buttons.at(0).action, ButtonAction::retry);
    EXPECT_EQ(error.toMap().dump(),
              R"({"errorCode":"403","title":{"en":"T","tr":null},"errorMessage":{"en":"M","tr":null},)"
              R"("buttons":[{"action":"retry","text":{"en":"OK","tr":null},"includeInFormElement":"false","key":"null"}]})");
    EXPECT_FALSE(FormErrorModel::fromJson(R"({"buttons":[]})").severe);
}

} // namespace
} // namespace headless_v2
