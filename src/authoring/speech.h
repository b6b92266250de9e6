#pragma once
// Spoken narration made at build time with the espeak-ng program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace authoring {

enum class Voice { Female, Male };

struct Pcm {
    int sampleRate = 0;
    std::vector<int16_t> samples; // mono
};

// Path of the espeak-ng program (`program` when given and runnable, else
// the one on PATH); nothing when it is not installed.
std::optional<std::string> findSpeechSynthesizer(const std::string& program = {});

// Mandarin speech for UTF-8 `text`. Throws zandrel::Error when the
// synthesizer fails or gives no audio.
Pcm synthesizeMandarin(const std::string& synthesizer, const std::string& text, Voice voice);

// Halves the sample rate (averaging neighbours, a crude low-pass that is
// fine for speech) until it is at most `maxRate`.
Pcm downsample(Pcm pcm, int maxRate);

} // namespace authoring
