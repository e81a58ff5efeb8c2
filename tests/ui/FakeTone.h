#pragma once

#include "ui/operations/Tone.h"

#include <QList>

#include <functional>

// Records every beep instead of sounding it; onBeep, when set, runs at the
// moment of the beep so a test can look at the window then.
class FakeTone : public kavrel::operations::Tone {
public:
    struct Call {
        int frequencyHz;
        int durationMs;
        bool operator==(const Call &) const = default;
    };

    QList<Call> calls;
    std::function<void()> onBeep;

    void Beep(int frequencyHz, int durationMs) override
    {
        calls.append({frequencyHz, durationMs});
        if (onBeep)
            onBeep();
    }
};
