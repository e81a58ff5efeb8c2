#pragma once

#include "ui/Tone.h"

// A sine tone on the default ALSA playback device, opened for each beep so
// that start-up never waits for the sound system. Without a usable device the
// beep waits out its duration in silence; it never takes much longer than the
// duration.
class AlsaTone : public Tone {
public:
    void Beep(int frequencyHz, int durationMs) override;
};
