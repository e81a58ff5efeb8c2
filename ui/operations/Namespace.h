#pragma once

#include "card/Namespace.h"
#include "config/Namespace.h"
#include "link/Namespace.h"
#include "protocol/Namespace.h"
#include "reader/Namespace.h"

// The operations library's names live in kavrel::operations; the lower libraries' names are used unqualified inside it.
namespace kavrel::operations {
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
using namespace kavrel::reader;
} // namespace kavrel::operations
