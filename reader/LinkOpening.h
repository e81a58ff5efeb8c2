#pragma once

#include "link/ReaderLink.h"
#include "result/Result.h"

#include <QString>

namespace kavrel::reader {

// Opens the link on the device (a path or a URL). A port that does not open
// is a Port failure whose words name the device, the reason and the fix, the
// same in the window's tooltip and in the tool's message.
result::Check OpenLink(link::ReaderLink &link, const QString &devicePath);

} // namespace kavrel::reader
