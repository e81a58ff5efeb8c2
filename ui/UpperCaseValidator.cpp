#include "ui/UpperCaseValidator.h"

namespace kavrel::ui {

QValidator::State UpperCaseValidator::validate(QString &input, int &) const
{
    // Letter by letter, so the text keeps its length ("ß" stays one letter)
    // and the field's length limit and cursor stay right.
    for (QChar &character : input)
        character = character.toUpper();
    return Acceptable;
}

} // namespace kavrel::ui
