#pragma once

#include <QValidator>

namespace kavrel::ui {

// Turns letters typed or pasted into an edit field into upper case; any
// character is accepted.
class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
};

} // namespace kavrel::ui
