#pragma once

#include "ui/operations/Tone.h"

namespace kavrel::ui {

// A sine tone on the default ALSA playback device, opened for each beep so
// that start-up never waits for the sound system. Without a usable device the
// beep waits out its duration in silence; it never takes much longer than the
// duration.
class AlsaTone : public operations::Tone {
public:
    void Beep(int frequencyHz, int durationMs) override;
};

} // namespace kavrel::ui
