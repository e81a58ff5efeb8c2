#pragma once

#include "ui/Namespace.h"

// The app library's names live in kavrel::app; it uses the ui library's names
// unqualified, and through them those of the libraries below the window.
namespace kavrel::app {
using namespace kavrel::ui;
} // namespace kavrel::app
