#pragma once

namespace kavrel::reader {

// How long after its request a command's reply may end, by the command's
// letter (S, V, G, H, I, N, O): the time its longest reply takes on the line
// at 115200 baud, the reader's own time for the command and the link's
// margin for a slow line (link::ReplyDeadlineMs). An exchange whose reply
// trickles in past it ends there, however often its bytes come. The README's
// Troubleshooting lists each command's.
unsigned CommandDeadlineMs(char letter);

} // namespace kavrel::reader
