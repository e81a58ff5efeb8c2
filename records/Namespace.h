#pragma once

#include "result/Namespace.h"

// The records library's names live in kavrel::records; the result library's names are used unqualified inside it.
namespace kavrel::records {
using namespace kavrel::result;
} // namespace kavrel::records
