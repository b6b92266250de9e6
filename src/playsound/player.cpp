/*
 * Plays a PCM buffer endlessly. LoopDevice serves the bytes as a sequential stream whose reads
 * wrap around to the start. Player checks that the default output takes mono 16-bit samples at the
 * given rate, then hands the device to a QAudioSink that pulls from it.
 */
#include "playsound/player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace playsound {

LoopDevice::LoopDevice(QByteArray data, QObject* parent)
    : QIODevice(parent)
    , data_(std::move(data))
{
}

qint64 LoopDevice::bytesAvailable() const
{
    // Always a full loop ahead, so the sink never thinks the stream ended.
    return data_.size() + QIODevice::bytesAvailable();
}

qint64 LoopDevice::readData(char* out, qint64 maxSize)
{
    // On empty data n would stay 0 and the loop below would never end, and the modulo would divide
    // by zero.
    if (data_.isEmpty())
        return 0;
    qint64 done = 0;
    while (done < maxSize) {
        // Copies up to the end of the data, then pos_ wraps, so one read can span loops. With 10
        // bytes, pos_ 8 and maxSize 5, it copies 2 bytes, then 3, leaving pos_ at 3.
        const qint64 n = std::min<qint64>(maxSize - done, data_.size() - pos_);
        std::memcpy(out + done, data_.constData() + pos_, static_cast<size_t>(n));
        done += n;
        pos_ = (pos_ + n) % data_.size();
    }
    return done;
}

Player::Player(QObject* parent)
    : QObject(parent)
{
}

Player::~Player()
{
    // The sink is a Qt child of this object; stopping it first ends its pulls from source_.
    if (sink_)
        sink_->stop();
}

bool Player::start(const QByteArray& pcm, int sampleRate)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;

    source_ = std::make_unique<LoopDevice>(pcm);
    source_->open(QIODevice::ReadOnly);
    sink_ = new QAudioSink(device, format, this);
    sink_->setVolume(0.6);
    sink_->start(source_.get());
    return sink_->error() == QAudio::NoError;
}

} // namespace playsound
