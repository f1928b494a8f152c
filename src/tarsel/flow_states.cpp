/*
 * Turns the data models of the flow's pages into the state objects that describe them. Each
 * fromModel starts from a default state and lets the shared templates copy texts, colours, the
 * first button and, for some pages, the footer; texts pass through desktopText and colours through
 * getColor. The copyWith methods return a changed copy in its loading form and leave the original
 * untouched. loadingFields then reads the common loading part of whichever state is held.
 */
#include "tarsel/flow_states.h"

#include "tarsel_data/colour_text.h"


namespace tarsel {
namespace {

using tarsel_data::desktopText;

// Returns a pointer into the model, valid only as long as its button list is neither changed nor
// destroyed. A missing list and an empty one both give null.
template <typename Model>
const tarsel_data::FormDisplayButtonModel* firstButton(const Model& model)
{
    if (!model.formDisplayButtons || model.formDisplayButtons->empty())
        return nullptr;
    return &model.formDisplayButtons->front();
}

// The templates match fields by name, so a new state or model needs the same member names to use
// them.
template <typename State, typename Model>
void fillButton(State& state, const Model& model)
{
    const auto* button = firstButton(model);
    // Without a button the label is empty and both colours are whatever getColor yields for an
    // absent text.
    state.buttonText = button ? desktopText(button->btnText) : std::string();
    state.buttonTextColor = getColor(button ? button->btnTextClr : std::nullopt);
    state.buttonColor = getColor(button ? button->btnEnabledBgClr : std::nullopt);
}

template <typename State, typename Model>
void fillTexts(State& state, const Model& model)
{
    state.title = desktopText(model.formDisplayTitle);
    state.titleColor = getColor(model.formDisplayTitleClr);
    state.description = desktopText(model.formDescription);
    state.descriptionColor = getColor(model.formDescriptionClr);
}

template <typename State, typename Model>
void fillFooter(State& state, const Model& model)
{
    state.footerText = desktopText(model.footerTxt);
    state.footerLink = desktopText(model.footerLink);
    state.footerTextColor = getColor(model.footerTxtClr);
}

} // namespace

Argb getColor(const std::optional<std::string>& text)
{
    return tarsel_data::colourFromText(text);
}

std::string toString(CreditCardType type)
{
    // Any value other than visa is reported as master.
    return type == CreditCardType::visa ? "CreditCardType.visa" : "CreditCardType.master";
}

GetUsername GetUsername::fromModel(const tarsel_data::UsernameModel& model, bool autofocus)
{
    GetUsername state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    fillFooter(state, model);
    state.autofocus = autofocus;
    return state;
}

GetPin GetPin::fromModel(const tarsel_data::PinModel& model, bool autofocus)
{
    GetPin state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    fillFooter(state, model);
    state.autofocus = autofocus;
    return state;
}

// Takes no arguments: it is a fixed step into loading, not a general copy with replaced fields.
// Unlike the copyWith of Device, CardState and VerifyWaitingState, it switches the secondary text
// on.
GetPin GetPin::copyWith() const
{
    GetPin copy = *this;
    copy.isLoading = true;
    copy.showSecondaryText = true;
    // Drops a text left from an earlier loading phase, which the copy would otherwise carry along.
    copy.customLoadingText.clear();
    copy.autofocus = false;
    return copy;
}

ActivateWithNoncePageState ActivateWithNoncePageState::fromModel(const tarsel_data::NonceModel& model, bool autofocus)
{
    ActivateWithNoncePageState state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    fillFooter(state, model);
    state.autofocus = autofocus;
    // The placeholder comes from the first input alone; front() on an empty list would be
    // undefined, hence the check.
    const bool hasInput = model.formInputs && !model.formInputs->empty();
    state.placeholder = hasInput ? desktopText(model.formInputs->front().placeholderTxt) : std::string();
    return state;
}

// Leaves showSecondaryText and autofocus as they were in the source state.
ActivateWithNoncePageState ActivateWithNoncePageState::copyWith() const
{
    ActivateWithNoncePageState copy = *this;
    copy.isLoading = true;
    copy.customLoadingText.clear();
    return copy;
}

// The devices come from the caller, not from the model; they are taken by value so that a caller
// can move its list in.
Device Device::fromModel(const tarsel_data::DeviceModel& model, std::vector<tarsel_data::TarselDeviceModel> devices)
{
    Device state;
    fillTexts(state, model);
    const auto* button = firstButton(model);
    state.buttonText = button ? desktopText(button->btnText) : std::string();
    state.buttonTextColor = getColor(button ? button->btnTextClr : std::nullopt);
    state.buttonColor = getColor(button ? button->btnEnabledBgClr : std::nullopt);
    state.devices = std::move(devices);
    return state;
}

Device Device::copyWith() const
{
    Device copy = *this;
    copy.isLoading = true;
    copy.showSecondaryText = false;
    copy.customLoadingText.clear();
    return copy;
}

// The card type is passed in separately, and no footer is filled for this page.
CardState CardState::fromModel(const tarsel_data::CardModel& model, CreditCardType cardType)
{
    CardState state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    state.cardType = cardType;
    return state;
}

CardState CardState::copyWith() const
{
    CardState copy = *this;
    copy.isLoading = true;
    copy.showSecondaryText = false;
    copy.customLoadingText.clear();
    return copy;
}

LetterState LetterState::fromModel(const tarsel_data::LetterModel& model)
{
    LetterState state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    return state;
}

VerifyWaitingState VerifyWaitingState::fromModel(const tarsel_data::VerifyWaitingModel& model)
{
    VerifyWaitingState state;
    fillTexts(state, model);
    const auto* button = firstButton(model);
    state.buttonText = button ? desktopText(button->btnText) : std::string();
    state.buttonColor = getColor(button ? button->btnEnabledBgClr : std::nullopt);
    return state;
}

// The only copyWith here that can set a loading text.
VerifyWaitingState VerifyWaitingState::copyWith(std::optional<std::string> customLoadingText) const
{
    VerifyWaitingState copy = *this;
    copy.isLoading = true;
    copy.showSecondaryText = false;
    // An absent argument keeps the current text, while a present but empty string clears it.
    if (customLoadingText)
        copy.customLoadingText = std::move(*customLoadingText);
    return copy;
}

const LoadingFields& loadingFields(const TarselState& state)
{
    // The explicit return type makes the lambda yield a reference into the held state instead of a
    // copy, so the result must not outlive that state or a change of its alternative. Each
    // alternative has to convert to LoadingFields by reference, as a derived class does, or the
    // reference would dangle or fail to compile.
    return std::visit([](const auto& s) -> const LoadingFields& { return s; }, state);
}

} // namespace tarsel
