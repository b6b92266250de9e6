#pragma once
// The background music: a short, quiet tune on a pentatonic scale, made as
// 16-bit mono PCM so the program needs no sound files or codecs.
#include <QByteArray>

namespace playsound {

constexpr int SampleRate = 22050;

// One pass of the tune as signed 16-bit little-endian mono samples at
// SampleRate. It starts and ends in silence, so it loops without a click.
QByteArray melodyPcm();

} // namespace playsound
