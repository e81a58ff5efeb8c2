#pragma once

// Tests, fuzz targets and benchmarks use every library's names unqualified.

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
namespace kavrel::sim {
}
namespace kavrel::operations {
}
namespace kavrel::ui {
}
namespace kavrel::app {
}
namespace kavrel::cli {
}
using namespace kavrel::config;
using namespace kavrel::link;
using namespace kavrel::card;
using namespace kavrel::protocol;
using namespace kavrel::reader;
using namespace kavrel::sim;
using namespace kavrel::operations;
using namespace kavrel::ui;
using namespace kavrel::app;
using namespace kavrel::cli;
