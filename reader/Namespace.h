#pragma once

#include "card/Namespace.h"
#include "config/Namespace.h"
#include "link/Namespace.h"
#include "protocol/Namespace.h"

// The reader library's names live in kavrel::reader; the lower libraries' names are used unqualified inside it.
namespace kavrel::reader {
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
} // namespace kavrel::reader
