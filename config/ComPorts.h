#pragma once

#include <QString>

namespace kavrel::config {

// The device that COM port n stands for: the settings file's "Ports/COM<n>"
// when set, else /dev/ttyS<n-1>, the usual Linux numbering of COM ports.
QString ComPortDevice(int portNo);

} // namespace kavrel::config
