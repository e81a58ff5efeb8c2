#pragma once

#include "result/Namespace.h"

// The card library's names live in kavrel::card; the result library's names are used unqualified inside it.
namespace kavrel::card {
using namespace kavrel::result;
} // namespace kavrel::card
