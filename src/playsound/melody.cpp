#include "playsound/melody.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace playsound {

namespace {

struct Note {
    int semitone; // from A4 (440 Hz); a rest when Rest
    double beats;
};
constexpr int Rest = 1000;
constexpr double BeatSeconds = 0.5; // 120 beats a minute, played softly

// Major pentatonic on C: C D E G A. Two phrases, question and answer.
const Note Tune[] = {
    {-9, 1}, {-5, 1}, {-2, 1}, {0, 1}, {-2, 2}, {-5, 2},
    {-7, 1}, {-5, 1}, {-9, 1}, {-7, 1}, {-5, 4},
    {-2, 1}, {0, 1}, {3, 1}, {0, 1}, {-2, 2}, {-5, 2},
    {-7, 1}, {-9, 1}, {-7, 1}, {-5, 1}, {-9, 3}, {Rest, 1},
};
// A low drone note per bar (4 beats) under the tune: C, G, A, G, C, G, D, C.
const int Bass[] = {-33, -26, -24, -26, -33, -26, -31, -33};

double frequency(int semitone)
{
    return 440.0 * std::pow(2.0, semitone / 12.0);
}

// A soft plucked voice: a sine with a little second harmonic, a short attack
// and an exponential decay, added into out from sample start.
void addNote(std::vector<double>& out, size_t start, size_t length, double hz, double level)
{
    const double attack = 0.02 * SampleRate;
    const double release = 0.05 * SampleRate;
    for (size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = double(i) / SampleRate;
        double env = std::exp(-2.2 * t);
        env *= std::min(1.0, i / attack);
        env *= std::min(1.0, (length - i) / release);
        const double phase = 2 * std::numbers::pi * hz * t;
        out[start + i] += level * env * (std::sin(phase) + 0.25 * std::sin(2 * phase));
    }
}

} // namespace

QByteArray melodyPcm()
{
    double beats = 0;
    for (const Note& n : Tune)
        beats += n.beats;
    const auto beatSamples = static_cast<size_t>(BeatSeconds * SampleRate);
    std::vector<double> mix(static_cast<size_t>(beats) * beatSamples, 0.0);

    size_t at = 0;
    for (const Note& n : Tune) {
        const auto length = static_cast<size_t>(n.beats * beatSamples);
        if (n.semitone != Rest)
            addNote(mix, at, length, frequency(n.semitone), 0.22);
        at += length;
    }
    const size_t bar = 4 * beatSamples;
    for (size_t i = 0; i * bar < mix.size() && i < std::size(Bass); ++i)
        addNote(mix, i * bar, bar, frequency(Bass[i]), 0.16);

    QByteArray pcm(static_cast<qsizetype>(mix.size() * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pcm.data());
    for (size_t i = 0; i < mix.size(); ++i) {
        const double v = std::clamp(mix[i], -1.0, 1.0) * 32767.0;
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(v)), out + 2 * i);
    }
    return pcm;
}

} // namespace playsound
