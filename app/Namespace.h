#pragma once

#include "card/Namespace.h"
#include "config/Namespace.h"
#include "link/Namespace.h"
#include "protocol/Namespace.h"
#include "reader/Namespace.h"
#include "ui/Namespace.h"
#include "ui/operations/Namespace.h"

// The app library's names live in kavrel::app; the lower libraries' names are used unqualified inside it.
namespace kavrel::app {
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
using namespace kavrel::reader;
using namespace kavrel::operations;
using namespace kavrel::ui;
} // namespace kavrel::app
