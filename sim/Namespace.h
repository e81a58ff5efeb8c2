#pragma once

// The sim library's names live in kavrel::sim; the lower libraries' names are used unqualified inside it.

namespace kavrel::config {
}
namespace kavrel::link {
}
namespace kavrel::card {
}
namespace kavrel::protocol {
}
namespace kavrel::sim {
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
} // namespace kavrel::sim
