#pragma once

// The app library's names live in kavrel::app; the lower libraries' names are used unqualified inside it.

namespace kavrel::config {
}
namespace kavrel::link {
}
namespace kavrel::card {
}
namespace kavrel::protocol {
}
namespace kavrel::reader {
}
namespace kavrel::operations {
}
namespace kavrel::ui {
}
namespace kavrel::app {
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
using namespace kavrel::reader;
using namespace kavrel::operations;
using namespace kavrel::ui;
} // namespace kavrel::app
