#pragma once

// The cli library's names live in kavrel::cli; the lower libraries' names are used unqualified inside it.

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
namespace kavrel::cli {
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
using namespace kavrel::reader;
} // namespace kavrel::cli
