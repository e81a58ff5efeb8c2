#pragma once

#include <QElapsedTimer>
#include <QString>

namespace kavrel::cli {

// A progress line on standard error ("dump [#####-----] 12/80 3.1 s"), drawn
// only when standard error is a terminal; elsewhere it prints nothing. The line
// is cleared when the bar goes away.
class ProgressBar {
public:
    explicit ProgressBar(const QString &label);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void show(int done, int total);

private:
    QString label_;
    bool terminal_ = false;
    bool drawn_ = false;
    QElapsedTimer elapsed_;
};

} // namespace kavrel::cli
