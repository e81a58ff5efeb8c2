#pragma once

#include "sim/Pty.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <thread>

// A device on a pseudo-terminal that is no reader and never stops talking: a
// GPS receiver or a modem on the reader's port. It sends its chunk again and
// again, gapMs apart (0: as fast as the line takes it), and drops whatever
// the program writes.
class TalkingLine {
public:
    TalkingLine(QByteArray chunk, int gapMs)
        : thread_([this, chunk = std::move(chunk), gapMs](std::stop_token stop) { talk(stop, chunk, gapMs); })
    {}
    TalkingLine(const TalkingLine &) = delete;
    TalkingLine &operator=(const TalkingLine &) = delete;

    QString slavePath() const { return pty_.slavePath(); }

private:
    void talk(const std::stop_token &stop, const QByteArray &chunk, int gapMs)
    {
        while (!stop.stop_requested()) {
            (void)pty_.read(0);
            if (!pty_.write(chunk, stop))
                return;
            if (gapMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        }
    }

    kavrel::sim::Pty pty_;
    std::jthread thread_;
};

// NMEA sentences as a GPS receiver sends them: text lines, never an STX.
inline const QByteArray NmeaSentences = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                                        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
