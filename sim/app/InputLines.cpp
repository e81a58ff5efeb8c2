#include "sim/app/InputLines.h"

namespace kavrel::sim {

InputLines::Taken InputLines::take(const QByteArray &bytes)
{
    Taken taken;
    for (char byte : bytes) {
        if (byte == '\n') {
            if (dropping_ > 0)
                ++taken.droppedLines;
            else
                taken.lines.append(line_);
            line_.clear();
            dropping_ = 0;
        } else if (dropping_ > 0) {
            ++dropping_;
        } else if (line_.size() < MaxLineBytes) {
            line_ += byte;
        } else {
            dropping_ = line_.size() + 1;
            line_.clear();
        }
    }
    return taken;
}

} // namespace kavrel::sim
