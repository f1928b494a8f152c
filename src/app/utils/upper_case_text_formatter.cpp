#include "app/utils/upper_case_text_formatter.h"

namespace app {

QValidator::State UpperCaseTextFormatter::validate(QString& input, int& position) const
{
    const QString upper = input.toUpper();
    // a few characters grow when upper-cased ("ß" becomes "SS"); keep the cursor after the same text
    if (upper.size() != input.size())
        position = static_cast<int>(input.left(position).toUpper().size());
    input = upper;
    return Acceptable;
}

void UpperCaseTextFormatter::fixup(QString& input) const
{
    input = input.toUpper();
}

} // namespace app
