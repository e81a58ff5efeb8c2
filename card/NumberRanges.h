#pragma once

#include "card/Namespace.h"

#include <QList>
#include <QString>

namespace kavrel::card {

// Block or sector numbers in ascending order as ranges: "0-4, 6, 8-39".
QString NumberRanges(const QList<int> &numbers);

} // namespace kavrel::card
