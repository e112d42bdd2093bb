#include "screenqt/tone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvx::screenqt {
namespace {

// ALSA prints its configuration complaints on stderr; a computer without a
// sound card is normal here and the bell takes over.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::vector<int16_t> tone_samples(int frequency_hz, int duration_ms, int rate) {
    const size_t count = static_cast<size_t>(std::max(0, duration_ms)) * static_cast<size_t>(rate) / 1000;
    const size_t fade = std::min(count / 2, static_cast<size_t>(rate / 200));  // 5 ms
    std::vector<int16_t> out(count);
    const double step = 2.0 * std::numbers::pi * frequency_hz / rate;
    for (size_t i = 0; i < count; ++i) {
        double gain = 1.0;
        if (i < fade) gain = static_cast<double>(i) / static_cast<double>(fade);
        else if (count - i <= fade) gain = static_cast<double>(count - i - 1) / static_cast<double>(fade);
        out[i] = static_cast<int16_t>(std::lround(std::sin(step * static_cast<double>(i)) * gain * 9000.0));
    }
    return out;
}

ToneOutput::~ToneOutput() {
    if (m_pcm) snd_pcm_close(m_pcm);
}

bool ToneOutput::open() {
    if (m_tried) return m_pcm != nullptr;
    m_tried = true;
    snd_lib_error_set_handler(&quiet_alsa);
    snd_pcm_t* pcm = nullptr;
    // Non-blocking open: a sound card held by another program must not stall the screen.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 60000) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    m_pcm = pcm;
    return true;
}

bool ToneOutput::play(int frequency_hz, int duration_ms, const std::function<void()>& keep_alive) {
    if (!open()) return false;
    const std::vector<int16_t> samples = tone_samples(frequency_hz, duration_ms, kRate);
    constexpr size_t kPiece = kRate / 50;  // 20 ms
    if (snd_pcm_prepare(m_pcm) < 0) return false;
    for (size_t at = 0; at < samples.size();) {
        if (keep_alive) keep_alive();
        const size_t n = std::min(kPiece, samples.size() - at);
        snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, samples.data() + at, n);
        if (written < 0) written = snd_pcm_recover(m_pcm, static_cast<int>(written), 1);
        if (written < 0) return false;
        at += static_cast<size_t>(written);
    }
    snd_pcm_drain(m_pcm);  // TONE returns when the tone has sounded
    return true;
}

}  // namespace tvx::screenqt
