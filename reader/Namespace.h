#pragma once

// The reader library's names live in kavrel::reader; the lower libraries' names are used unqualified inside it.

namespace kavrel::config {
}
namespace kavrel::link {
}
namespace kavrel::card {
}
namespace kavrel::protocol {
}
namespace kavrel::reader {
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
} // namespace kavrel::reader
