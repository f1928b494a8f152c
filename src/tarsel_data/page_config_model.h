/*
 * Holds the typed form of the page configuration and the error record, plus the device entry read
 * from HTML. Data nests from PageConfigModel through PagesModel to one record per page, and from
 * there to buttons, inputs and PlatformTextModel, whose two sides are LocalizedTextModel. Each
 * JSON record offers fields(), the list through which JsonRecord reads and writes it. Picking a
 * text depends on one shared locale name: platformLocaleName gives the override or else the
 * system's name, and languageOfLocale reduces it to a language. A changed override affects only
 * texts picked afterwards.
 */
#pragma once

#include "tarsel_data/json_record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The branded flow's page configuration (the JSON in the start page's "tarselData"
// element) and the error record of a failed step (the "errJson" element). Every key is
// optional; see JsonRecord for the reading and writing rules.
namespace tarsel_data {

using Text = std::optional<std::string>;
using Flag = std::optional<bool>;

// For keys spelled like their member: TARSEL_FIELD(en) becomes visit("en", "en", &Self::en). It
// needs `visit` and a `Self` naming the record in scope, which is why the records that use it
// declare Self. Where key and member differ, visit is called directly.
#define TARSEL_FIELD(name) visit(#name, #name, &Self::name)

// The operating system's locale name as the runtime reports it ("de_DE", "fr_CH.UTF-8"),
// not the interface language the application chose for its own texts.
[[nodiscard]] std::string platformLocaleName();
// Tests pin the locale name; an absent value returns to the operating system's.
void setPlatformLocaleNameForTesting(std::optional<std::string> name);
// The application hands in its interface language ("en") at start, so that the bank's
// pages are asked for and shown in the language of the application's own texts (the
// operating system's "C" locale would otherwise select German). Absent: the operating
// system's locale name.
void setFlowLocaleName(std::optional<std::string> name);

// The language a locale name selects: the part before the first "_", compared exactly
// with "en", "de", "it" and "fr"; "de" for anything else.
[[nodiscard]] std::string_view languageOfLocale(std::string_view localeName);

struct LocalizedTextModel : JsonRecord<LocalizedTextModel>
{
    using Self = LocalizedTextModel;
    static constexpr std::string_view kName = "LocalizedTextModel";
    // Compares member by member. An absent text and an empty one are unequal here, although
    // getLocal treats both as missing.
    bool operator==(const LocalizedTextModel&) const = default;
    Text en, de, fr, it;

    // The text of the platform's language; where it has none (or an empty one), the English
    // text, else the first other it has; absent only when it has no text at all.
    [[nodiscard]] Text getLocal() const { return getLocal(platformLocaleName()); }
    // Tries the chosen language, then en, de, fr and it, skipping absent and empty entries. With
    // only `de` and `it` filled, "fr_CH.UTF-8" selects fr, finds nothing in fr or en and returns
    // the German text.
    [[nodiscard]] Text getLocal(std::string_view localeName) const;

    // Hands the visitor one key after another. A new member needs a line here too: operator==
    // would pick it up by itself, but no visitor would ever see it.
    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(en);
        TARSEL_FIELD(de);
        TARSEL_FIELD(fr);
        TARSEL_FIELD(it);
    }
};

struct PlatformTextModel : JsonRecord<PlatformTextModel>
{
    using Self = PlatformTextModel;
    static constexpr std::string_view kName = "PlatformTextModel";
    bool operator==(const PlatformTextModel&) const = default;
    // Each side is optional on its own, so a present record may still hold no desktop text;
    // desktopText checks both levels before it picks a language.
    std::optional<LocalizedTextModel> desktop, mobile;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(desktop);
        TARSEL_FIELD(mobile);
    }
};

// Unlike PlatformTextModel, both sides are plain strings with no language choice. A localized
// object under `desktop` raises JsonTypeError here, just as a plain string does in
// PlatformTextModel.
struct CardPlaceholderTextModel : JsonRecord<CardPlaceholderTextModel>
{
    using Self = CardPlaceholderTextModel;
    static constexpr std::string_view kName = "CardPlaceholderTextModel";
    bool operator==(const CardPlaceholderTextModel&) const = default;
    Text desktop, mobile;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(desktop);
        TARSEL_FIELD(mobile);
    }
};

struct FormDisplayButtonModel : JsonRecord<FormDisplayButtonModel>
{
    using Self = FormDisplayButtonModel;
    static constexpr std::string_view kName = "FormDisplayButtonModel";
    bool operator==(const FormDisplayButtonModel&) const = default;
    Text btnId;
    std::optional<PlatformTextModel> btnText;
    // Colours are kept as the text the page wrote; nothing in this record checks that they can be
    // read as colours.
    Text btnTextClr, btnDisabledBgClr, btnEnabledBgClr;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(btnId);
        TARSEL_FIELD(btnText);
        TARSEL_FIELD(btnTextClr);
        TARSEL_FIELD(btnDisabledBgClr);
        TARSEL_FIELD(btnEnabledBgClr);
    }
};

struct FormInputModel : JsonRecord<FormInputModel>
{
    using Self = FormInputModel;
    static constexpr std::string_view kName = "FormInputModel";
    bool operator==(const FormInputModel&) const = default;
    Text inputId;
    std::optional<PlatformTextModel> placeholderTxt;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(inputId);
        TARSEL_FIELD(placeholderTxt);
    }
};

// Has the same keys as FormInputModel, but the placeholder is of another type, so the entries of
// the card page cannot go into an Inputs list.
struct CardFormInputModel : JsonRecord<CardFormInputModel>
{
    using Self = CardFormInputModel;
    static constexpr std::string_view kName = "CardFormInputModel";
    bool operator==(const CardFormInputModel&) const = default;
    Text inputId;
    std::optional<CardPlaceholderTextModel> placeholderTxt;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(inputId);
        TARSEL_FIELD(placeholderTxt);
    }
};

using Buttons = std::optional<std::vector<FormDisplayButtonModel>>;
using Inputs = std::optional<std::vector<FormInputModel>>;
using PlatformText = std::optional<PlatformTextModel>;

// The user-name and nonce pages share their keys and their order.
template <typename Derived>
struct InputPageModel : JsonRecord<Derived>
{
    Text pageBgClr;
    PlatformText formDisplayTitle;
    Text formDisplayTitleAlign, formDisplayTitleClr;
    PlatformText formDescription;
    Text formDescriptionClr, formDescriptionAlign;
    // An absent list and an empty one are different values: null or a missing key leaves the
    // optional empty, while [] gives a list of length zero.
    Inputs formInputs;
    Buttons formDisplayButtons;
    // Has three states: absent, false and true. Testing the optional itself only tells whether a
    // value was given; the value needs a dereference or value_or.
    Flag includeFooter;
    PlatformText footerTxt, footerLink;
    Text footerTxtClr, footerTxtAlign;

    // The defaulted comparisons of UsernameModel and NonceModel use this one for their base part,
    // which holds all their data.
    bool operator==(const InputPageModel&) const = default;

    // Self is the template here and not Derived, so the pointers name members of InputPageModel.
    // They still apply to a Derived object, because a pointer to a base member converts to one of
    // the derived class.
    template <typename Visit>
    static void fields(Visit&& visit)
    {
        using Self = InputPageModel;
        TARSEL_FIELD(pageBgClr);
        TARSEL_FIELD(formDisplayTitle);
        TARSEL_FIELD(formDisplayTitleAlign);
        TARSEL_FIELD(formDisplayTitleClr);
        TARSEL_FIELD(formDescription);
        TARSEL_FIELD(formDescriptionClr);
        TARSEL_FIELD(formDescriptionAlign);
        TARSEL_FIELD(formInputs);
        TARSEL_FIELD(formDisplayButtons);
        TARSEL_FIELD(includeFooter);
        TARSEL_FIELD(footerTxt);
        TARSEL_FIELD(footerLink);
        TARSEL_FIELD(footerTxtClr);
        TARSEL_FIELD(footerTxtAlign);
    }
};

// Adds no data, only a type of its own: a user-name page cannot be passed where a NonceModel is
// expected, even though both hold the same members.
struct UsernameModel : InputPageModel<UsernameModel>
{
    static constexpr std::string_view kName = "UsernameModel";
    bool operator==(const UsernameModel&) const = default;
};

// Its base is a separate instance of the template, so it inherits its own fields(); a change to
// the template reaches both pages.
struct NonceModel : InputPageModel<NonceModel>
{
    static constexpr std::string_view kName = "NonceModel";
    bool operator==(const NonceModel&) const = default;
};

// The PIN page names the title colour before its alignment.
struct PinModel : JsonRecord<PinModel>
{
    using Self = PinModel;
    static constexpr std::string_view kName = "PinModel";
    bool operator==(const PinModel&) const = default;
    Text pageBgClr;
    PlatformText formDisplayTitle;
    Text formDisplayTitleClr, formDisplayTitleAlign;
    PlatformText formDescription;
    Text formDescriptionClr, formDescriptionAlign;
    Inputs formInputs;
    Buttons formDisplayButtons;
    Flag includeFooter;
    PlatformText footerTxt, footerLink;
    Text footerTxtClr, footerTxtAlign;

    // These are the keys of InputPageModel with title colour and title alignment swapped. Deriving
    // PinModel from that template would change the order in which a visitor sees them.
    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(pageBgClr);
        TARSEL_FIELD(formDisplayTitle);
        TARSEL_FIELD(formDisplayTitleClr);
        TARSEL_FIELD(formDisplayTitleAlign);
        TARSEL_FIELD(formDescription);
        TARSEL_FIELD(formDescriptionClr);
        TARSEL_FIELD(formDescriptionAlign);
        TARSEL_FIELD(formInputs);
        TARSEL_FIELD(formDisplayButtons);
        TARSEL_FIELD(includeFooter);
        TARSEL_FIELD(footerTxt);
        TARSEL_FIELD(footerLink);
        TARSEL_FIELD(footerTxtClr);
        TARSEL_FIELD(footerTxtAlign);
    }
};

struct CardModel : JsonRecord<CardModel>
{
    using Self = CardModel;
    static constexpr std::string_view kName = "CardModel";
    bool operator==(const CardModel&) const = default;
    Text pageBgClr;
    PlatformText formDisplayTitle;
    Text formDisplayTitleClr, formDisplayTitleAlign;
    PlatformText formDescription;
    Text formDescriptionClr, formDescriptionAlign;
    // A list of CardFormInputModel instead of Inputs, since the placeholders of this page are not
    // localized.
    std::optional<std::vector<CardFormInputModel>> formInputs;
    Buttons formDisplayButtons;
    // The footer is a flag alone here; unlike PinModel, this record has no footer text, link,
    // colour or alignment.
    Flag includeFooter;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(pageBgClr);
        TARSEL_FIELD(formDisplayTitle);
        TARSEL_FIELD(formDisplayTitleClr);
        TARSEL_FIELD(formDisplayTitleAlign);
        TARSEL_FIELD(formDescription);
        TARSEL_FIELD(formDescriptionClr);
        TARSEL_FIELD(formDescriptionAlign);
        TARSEL_FIELD(formInputs);
        TARSEL_FIELD(formDisplayButtons);
        TARSEL_FIELD(includeFooter);
    }
};

// Has the keys of CardModel without formInputs, in the same order.
struct LetterModel : JsonRecord<LetterModel>
{
    using Self = LetterModel;
    static constexpr std::string_view kName = "LetterModel";
    bool operator==(const LetterModel&) const = default;
    Text pageBgClr;
    PlatformText formDisplayTitle;
    Text formDisplayTitleClr, formDisplayTitleAlign;
    PlatformText formDescription;
    Text formDescriptionClr, formDescriptionAlign;
    Buttons formDisplayButtons;
    Flag includeFooter;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(pageBgClr);
        TARSEL_FIELD(formDisplayTitle);
        TARSEL_FIELD(formDisplayTitleClr);
        TARSEL_FIELD(formDisplayTitleAlign);
        TARSEL_FIELD(formDescription);
        TARSEL_FIELD(formDescriptionClr);
        TARSEL_FIELD(formDescriptionAlign);
        TARSEL_FIELD(formDisplayButtons);
        TARSEL_FIELD(includeFooter);
    }
};

// The device page names the description alignment fourth and the title alignment seventh.
struct DeviceModel : JsonRecord<DeviceModel>
{
    using Self = DeviceModel;
    static constexpr std::string_view kName = "DeviceModel";
    bool operator==(const DeviceModel&) const = default;
    Text pageBgClr;
    PlatformText formDisplayTitle;
    Text formDisplayTitleClr, formDescriptionAlign;
    PlatformText formDescription;
    Text formDescriptionClr, formDisplayTitleAlign;
    Buttons formDisplayButtons;
    Flag includeFooter;

    // TARSEL_FIELD binds key and member by one name, so the unusual order cannot swap the two
    // alignments; only the sequence a visitor sees depends on it.
    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(pageBgClr);
        TARSEL_FIELD(formDisplayTitle);
        TARSEL_FIELD(formDisplayTitleClr);
        TARSEL_FIELD(formDescriptionAlign);
        TARSEL_FIELD(formDescription);
        TARSEL_FIELD(formDescriptionClr);
        TARSEL_FIELD(formDisplayTitleAlign);
        TARSEL_FIELD(formDisplayButtons);
        TARSEL_FIELD(includeFooter);
    }
};

struct ActivationSuccessModel : JsonRecord<ActivationSuccessModel>
{
    using Self = ActivationSuccessModel;
    static constexpr std::string_view kName = "ActivationSuccessModel";
    bool operator==(const ActivationSuccessModel&) const = default;
    Text pageBgClr;
    PlatformText formDisplayTitle;
    Text formDisplayTitleAlign, formDisplayTitleClr;
    PlatformText formDescription;
    Text formDescriptionClr, formDescriptionAlign;
    Buttons formDisplayButtons;
    Flag includeFooter;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(pageBgClr);
        TARSEL_FIELD(formDisplayTitle);
        TARSEL_FIELD(formDisplayTitleAlign);
        TARSEL_FIELD(formDisplayTitleClr);
        TARSEL_FIELD(formDescription);
        TARSEL_FIELD(formDescriptionClr);
        TARSEL_FIELD(formDescriptionAlign);
        TARSEL_FIELD(formDisplayButtons);
        TARSEL_FIELD(includeFooter);
    }
};

struct VerifyWaitingModel : JsonRecord<VerifyWaitingModel>
{
    using Self = VerifyWaitingModel;
    static constexpr std::string_view kName = "VerifyWaitingModel";
    bool operator==(const VerifyWaitingModel&) const = default;
    Text pageBgClr;
    PlatformText formDisplayTitle;
    Text formDisplayTitleClr, formDisplayTitleAlign;
    PlatformText formDescription;
    // The three button colours stand at page level, beside those that each entry of
    // formDisplayButtons may carry. This record does not decide which of them applies.
    Text formDescriptionClr, btnTextClr, btnDisabledBgClr, btnEnabledBgClr, formDescriptionAlign;
    Buttons formDisplayButtons;
    Flag includeFooter;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(pageBgClr);
        TARSEL_FIELD(formDisplayTitle);
        TARSEL_FIELD(formDisplayTitleClr);
        TARSEL_FIELD(formDisplayTitleAlign);
        TARSEL_FIELD(formDescription);
        TARSEL_FIELD(formDescriptionClr);
        TARSEL_FIELD(btnTextClr);
        TARSEL_FIELD(btnDisabledBgClr);
        TARSEL_FIELD(btnEnabledBgClr);
        TARSEL_FIELD(formDescriptionAlign);
        TARSEL_FIELD(formDisplayButtons);
        TARSEL_FIELD(includeFooter);
    }
};

struct CancelTransactionLoaderModel : JsonRecord<CancelTransactionLoaderModel>
{
    using Self = CancelTransactionLoaderModel;
    static constexpr std::string_view kName = "CancelTransactionLoaderModel";
    bool operator==(const CancelTransactionLoaderModel&) const = default;
    PlatformText loaderTitle;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("formDisplayTitle", "loaderTitle", &Self::loaderTitle);
    }
};

struct PagesModel : JsonRecord<PagesModel>
{
    using Self = PagesModel;
    static constexpr std::string_view kName = "PagesModel";
    bool operator==(const PagesModel&) const = default;
    // std::optional needs complete types, so the page records have to be defined above this
    // struct. A page missing from the configuration stays absent and must be tested for before it
    // is read.
    std::optional<UsernameModel> username;
    std::optional<PinModel> pin;
    std::optional<DeviceModel> device;
    std::optional<VerifyWaitingModel> verifyWaiting;
    std::optional<CancelTransactionLoaderModel> cancelTransactionLoader;
    std::optional<CardModel> card;
    std::optional<LetterModel> letter;
    std::optional<ActivationSuccessModel> activationSuccess;
    std::optional<NonceModel> nonce;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(username);
        TARSEL_FIELD(pin);
        TARSEL_FIELD(device);
        // This key and "activation_success" contain an underscore, unlike their members.
        // TARSEL_FIELD(verifyWaiting) would look for "verifyWaiting" and leave the page absent
        // without raising an error.
        visit("verify_waiting", "verifyWaiting", &Self::verifyWaiting);
        TARSEL_FIELD(cancelTransactionLoader);
        TARSEL_FIELD(card);
        TARSEL_FIELD(letter);
        visit("activation_success", "activationSuccess", &Self::activationSuccess);
        TARSEL_FIELD(nonce);
    }
};

struct PageConfigModel : JsonRecord<PageConfigModel>
{
    using Self = PageConfigModel;
    static constexpr std::string_view kName = "PageConfigModel";
    bool operator==(const PageConfigModel&) const = default;
    Text font;
    // Absent `pages` differs from an empty object: the first leaves the optional empty, the second
    // gives a PagesModel whose members are all absent.
    std::optional<PagesModel> pages;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(font);
        TARSEL_FIELD(pages);
    }
};

// Filled by html_reader::findErrorJson. A value of the wrong kind, such as a number under "errId",
// raises JsonTypeError there, and the whole record counts as unreadable, title and message
// included.
struct JsonErrorModel : JsonRecord<JsonErrorModel>
{
    using Self = JsonErrorModel;
    static constexpr std::string_view kName = "JsonErrorModel";
    bool operator==(const JsonErrorModel&) const = default;
    PlatformText errorTitle, errorMsg;
    Text errId;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        TARSEL_FIELD(errorTitle);
        TARSEL_FIELD(errorMsg);
        TARSEL_FIELD(errId);
    }
};

#undef TARSEL_FIELD

// The localized desktop text of a platform text: "" when the text, its desktop entry or
// the platform language's entry is absent.
[[nodiscard]] std::string desktopText(const PlatformText& text);

// extractDeviceList picks the value from the onclick text: "Card" gives creditCard, otherwise
// "Letter" gives letter, and anything else gives device.
enum class TarselDeviceType { creditCard, letter, device };
// A value outside the three enumerators also prints as "TarselDeviceType.device".
[[nodiscard]] std::string toString(TarselDeviceType type);

// One entry of the bank's second-factor list, read from the device page's HTML.
struct TarselDeviceModel
{
    // From extractDeviceList this is "debitCard" for a credit card and "letter" for a letter; for
    // a device it is the digits of the handler's first argument, and empty if there are none.
    std::string id;
    TarselDeviceType type = TarselDeviceType::device;
    std::string title;
    // Stays empty when the entry has no description element, which is not an error.
    std::string description;
    // The picture's `src` as the page wrote it, not resolved against the page's address.
    std::string imageUrl;

    bool operator==(const TarselDeviceModel&) const = default;
    // Mixes the same five members that operator== compares, so equal entries have equal hashes, as
    // hashed containers require.
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] std::string toString() const;
};

} // namespace tarsel_data
