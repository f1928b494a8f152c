#pragma once

#include <QValidator>

namespace app {

// Upper-cases whatever is typed or pasted into a line edit, keeping the cursor where the
// edit left it (the activation page's user-id field).
class UpperCaseTextFormatter final : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
};

} // namespace app
