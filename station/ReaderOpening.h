#pragma once

#include "link/Cancellation.h"
#include "link/ReaderLink.h"
#include "result/Result.h"

#include <QString>

namespace kavrel::station {

// The one way a job takes up its reader: the device path or URL opened on
// the link (LinkOpening), any wait on it given up once cancel is requested,
// then the line brought in step (BringInStep). A Port failure names the
// device and why it did not open.
result::Check OpenReader(link::ReaderLink &link, const QString &device, const link::Cancellation &cancel);

// Sends S and drops every reply until S's own, so that no late reply to an
// earlier run is taken for this run's first; a Lost failure, naming the
// device, when the reader does not answer.
result::Check BringInStep(link::ReaderLink &link);

} // namespace kavrel::station
