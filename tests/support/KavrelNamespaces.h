#pragma once

#include "app/Namespace.h"
#include "result/Namespace.h"
#include "card/Namespace.h"
#include "cli/Namespace.h"
#include "config/Namespace.h"
#include "link/Namespace.h"
#include "protocol/Namespace.h"
#include "reader/Namespace.h"
#include "records/Namespace.h"
#include "selftest/Namespace.h"
#include "sim/Namespace.h"
#include "ui/Namespace.h"
#include "ui/operations/Namespace.h"

// Tests, fuzz targets and benchmarks use every library's names unqualified.
using namespace kavrel::result;
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
using namespace kavrel::reader;
using namespace kavrel::records;
using namespace kavrel::selftest;
using namespace kavrel::sim;
using namespace kavrel::operations;
using namespace kavrel::ui;
using namespace kavrel::app;
using namespace kavrel::cli;
