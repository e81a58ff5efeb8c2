#include "cli/ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace kavrel::cli {

namespace {

constexpr int BarWidth = 30;

} // namespace

ProgressBar::ProgressBar(const QString &label)
    : label_(label)
    , terminal_(isatty(STDERR_FILENO) == 1)
{
    elapsed_.start();
}

ProgressBar::~ProgressBar()
{
    if (drawn_)
        std::fputs("\r\033[K", stderr);
}

void ProgressBar::show(int done, int total)
{
    if (!terminal_ || total <= 0)
        return;
    const int filled = BarWidth * done / total;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(BarWidth - filled, QLatin1Char('-'));
    const QString line = QStringLiteral("\r%1 [%2] %3/%4 %5 s")
                             .arg(label_, bar)
                             .arg(done)
                             .arg(total)
                             .arg(double(elapsed_.elapsed()) / 1000.0, 0, 'f', 1);
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

} // namespace kavrel::cli
