#pragma once
// Plays one piece of PCM over and over on the default audio output, or stays
// silent when there is none.
#include <QByteArray>
#include <QIODevice>
#include <QObject>

#include <memory>

class QAudioSink;

namespace playsound {

// An endless read-only stream that repeats its data.
class LoopDevice : public QIODevice {
public:
    explicit LoopDevice(QByteArray data, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* out, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qsizetype pos_ = 0;
};

class Player : public QObject {
public:
    explicit Player(QObject* parent = nullptr);
    ~Player() override;

    // Starts the loop; false when there is no audio output to play on, and
    // the program then simply stays silent.
    bool start(const QByteArray& pcm, int sampleRate);

private:
    std::unique_ptr<LoopDevice> source_;
    QAudioSink* sink_ = nullptr;
};

} // namespace playsound
