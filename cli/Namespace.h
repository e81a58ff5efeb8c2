#pragma once

#include "card/Namespace.h"
#include "config/Namespace.h"
#include "link/Namespace.h"
#include "protocol/Namespace.h"
#include "reader/Namespace.h"
#include "records/Namespace.h"
#include "selftest/Namespace.h"

// The cli library's names live in kavrel::cli; the lower libraries' names are used unqualified inside it.
namespace kavrel::cli {
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
using namespace kavrel::reader;
using namespace kavrel::records;
using namespace kavrel::selftest;
} // namespace kavrel::cli
