#include "ui/AlsaTone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace kavrel::ui {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned SampleRate = 48000;
constexpr unsigned LatencyUs = 50000;
constexpr double Amplitude = 12000.0; // well below full scale: a beep, not a blast
// How long the device may lag behind the tone before the beep gives up on it.
constexpr milliseconds DeviceSlack{200};

// A machine without sound is a normal case here, not worth a line on stderr.
void ignoreAlsaError(const char *, int, const char *, int, const char *, ...) {}

class Playback {
public:
    Playback()
    {
        // Non-blocking, so a busy device is refused at once instead of waited for.
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            pcm_ = nullptr;
    }
    ~Playback()
    {
        if (pcm_)
            snd_pcm_close(pcm_);
    }
    Playback(const Playback &) = delete;
    Playback &operator=(const Playback &) = delete;

    bool setUp()
    {
        return pcm_
            && snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SampleRate, 1, LatencyUs)
            == 0;
    }

    bool write(const std::vector<short> &samples, Clock::time_point deadline)
    {
        std::size_t done = 0;
        while (done < samples.size()) {
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples.data() + done, samples.size() - done);
            if (written == -EAGAIN) {
                if (!waitForRoom(deadline))
                    return false;
            } else if (written < 0) {
                if (snd_pcm_recover(pcm_, int(written), 1) < 0)
                    return false;
            } else {
                done += std::size_t(written);
            }
        }
        return true;
    }

    // Waits until the device has played what it holds, or the deadline passes.
    void finish(Clock::time_point deadline)
    {
        // A tone shorter than the device's buffer never reaches the start
        // threshold on its own.
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(pcm_);
        snd_pcm_sframes_t queued = 0;
        while (Clock::now() < deadline && snd_pcm_delay(pcm_, &queued) == 0 && queued > 0)
            std::this_thread::sleep_for(std::min(milliseconds(5), remaining(deadline)));
        snd_pcm_drop(pcm_);
    }

private:
    static milliseconds remaining(Clock::time_point deadline)
    {
        return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
    }

    bool waitForRoom(Clock::time_point deadline)
    {
        const milliseconds left = remaining(deadline);
        return left.count() > 0 && snd_pcm_wait(pcm_, int(left.count())) >= 0;
    }

    snd_pcm_t *pcm_ = nullptr;
};

std::vector<short> sine(int frequencyHz, int durationMs)
{
    const std::size_t count = std::size_t(SampleRate) * std::size_t(std::max(durationMs, 0)) / 1000;
    std::vector<short> samples(count);
    const double step = 2.0 * std::numbers::pi * frequencyHz / SampleRate;
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = short(std::lround(Amplitude * std::sin(step * double(i))));
    return samples;
}

} // namespace

void AlsaTone::Beep(int frequencyHz, int durationMs)
{
    const Clock::time_point end = Clock::now() + milliseconds(std::max(durationMs, 0));
    snd_lib_error_set_handler(ignoreAlsaError);
    {
        Playback playback;
        if (playback.setUp() && playback.write(sine(frequencyHz, durationMs), end + DeviceSlack))
            playback.finish(end + DeviceSlack);
    }
    // Without a device, or when it failed part-way, the rest of the tone is silence.
    std::this_thread::sleep_until(end);
}

} // namespace kavrel::ui
