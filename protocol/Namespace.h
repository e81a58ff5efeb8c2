#pragma once

#include "card/Namespace.h"

// The protocol library's names live in kavrel::protocol; the lower libraries' names are used unqualified inside it.
namespace kavrel::protocol {
using namespace kavrel::card;
} // namespace kavrel::protocol
