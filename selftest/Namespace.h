#pragma once

#include "card/Namespace.h"
#include "result/Namespace.h"

// The selftest library's names live in kavrel::selftest; the lower libraries' names are used unqualified inside it.
namespace kavrel::selftest {
using namespace kavrel::result;
using namespace kavrel::card;
} // namespace kavrel::selftest
