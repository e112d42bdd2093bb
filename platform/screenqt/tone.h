// Tones of TONE through the sound card (ALSA), as a sine wave of the asked
// frequency.  Without a sound card the window rings the desktop's bell.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct _snd_pcm;

namespace tvx::screenqt {

// 16-bit mono samples of a sine tone, faded in and out over a few
// milliseconds so that the tones of a tune follow each other without clicks.
std::vector<int16_t> tone_samples(int frequency_hz, int duration_ms, int rate);

class ToneOutput {
public:
    ToneOutput() = default;
    ~ToneOutput();
    ToneOutput(const ToneOutput&) = delete;
    ToneOutput& operator=(const ToneOutput&) = delete;

    // Plays the tone to its end; false when there is no sound output.
    // `keep_alive` runs between short pieces so the window stays responsive.
    bool play(int frequency_hz, int duration_ms, const std::function<void()>& keep_alive);

    static constexpr int kRate = 44100;

private:
    bool open();

    _snd_pcm* m_pcm = nullptr;
    bool m_tried = false;
};

}  // namespace tvx::screenqt
