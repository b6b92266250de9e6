/*
 * Makes Mandarin narration by running espeak-ng as a child process. The WAVE stream it writes to
 * standard output is collected and decoded into mono 16-bit samples. downsample can then lower the
 * rate. The synthesizer path comes from findSpeechSynthesizer and is passed to synthesizeMandarin.
 */
#include "authoring/speech.h"

#include "platform/error.h"
#include "platform/little_endian.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstring>

namespace authoring {

namespace {

using platform::readLe16;
using platform::readLe32;

// espeak-ng writes a RIFF/WAVE stream; on a pipe its sizes are placeholders,
// so the data chunk runs to the end of what was written.
Pcm parseWave(const QByteArray& wav)
{
    // The 12-byte header is "RIFF", then a size, then "WAVE". Chunks start right after it.
    if (wav.size() < 12 || std::memcmp(wav.constData(), "RIFF", 4) != 0 ||
        std::memcmp(wav.constData() + 8, "WAVE", 4) != 0)
        throw zandrel::Error("espeak-ng gave no WAVE audio");
    Pcm pcm;
    int channels = 0, bits = 0;
    qsizetype pos = 12;
    // A "fmt " chunk has to come before "data"; otherwise channels and bits are still 0 and the
    // data chunk is rejected.
    while (pos + 8 <= wav.size()) {
        const char* chunk = wav.constData() + pos;
        const qsizetype size = qsizetype(readLe32(chunk + 4));
        const qsizetype body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && body + 16 <= wav.size()) {
            const char* f = wav.constData() + body;
            if (readLe16(f) != 1)
                throw zandrel::Error("espeak-ng audio is not plain PCM");
            channels = readLe16(f + 2);
            pcm.sampleRate = int(readLe32(f + 4));
            bits = readLe16(f + 14);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (channels != 1 || bits != 16)
                throw zandrel::Error("espeak-ng audio is not 16-bit mono");
            // The declared size may be a placeholder, so the read stops at the bytes actually
            // received, and an odd trailing byte is dropped.
            const qsizetype end = std::min<qsizetype>(wav.size(), body + size);
            for (qsizetype i = body; i + 1 < end; i += 2)
                pcm.samples.push_back(int16_t(readLe16(wav.constData() + i)));
            return pcm;
        }
        // Chunks with odd sizes are followed by one padding byte. For example, a 16-byte fmt chunk
        // at position 12 moves pos to 36.
        pos = body + size + (size & 1);
    }
    throw zandrel::Error("espeak-ng audio has no data");
}

} // namespace

std::optional<std::string> findSpeechSynthesizer(const std::string& program)
{
    // A program that was named but can't be run gives nothing; it does not fall back to searching
    // PATH.
    if (!program.empty()) {
        const QFileInfo info(QString::fromStdString(program));
        if (info.isFile() && info.isExecutable())
            return program;
        return std::nullopt;
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (found.isEmpty())
        return std::nullopt;
    return found.toStdString();
}

Pcm synthesizeMandarin(const std::string& synthesizer, const std::string& text, Voice voice)
{
    QProcess p;
    // f2 and m3 are espeak-ng's own voice variants; Mandarin is "cmn".
    const QString voiceName = voice == Voice::Female ? QStringLiteral("cmn+f2") : QStringLiteral("cmn+m3");
    p.start(QString::fromStdString(synthesizer),
            {QStringLiteral("-v"), voiceName, QStringLiteral("-b"), QStringLiteral("1"), QStringLiteral("-s"),
             QStringLiteral("150"), QStringLiteral("--stdout"), QString::fromStdString(text)});
    if (!p.waitForStarted(10000))
        throw zandrel::Error("cannot start " + synthesizer);
    // The text is passed as an argument, so the child's standard input is closed straight away.
    p.closeWriteChannel();
    QByteArray out;
    while (p.state() != QProcess::NotRunning) {
        // The timeout only counts as a hang if the process is still running. A process that exits
        // while being waited on ends the loop normally.
        if (!p.waitForReadyRead(30000) && p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            throw zandrel::Error(synthesizer + " took too long to speak \"" + text + "\"");
        }
        out += p.readAllStandardOutput();
    }
    // This picks up any output that arrived between the last read and the process exiting.
    out += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        throw zandrel::Error(synthesizer + " failed to speak \"" + text +
                             "\": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed().toStdString());
    }
    Pcm pcm = parseWave(out);
    if (pcm.samples.empty())
        throw zandrel::Error(synthesizer + " gave no audio for \"" + text + "\"");
    return pcm;
}

Pcm downsample(Pcm pcm, int maxRate)
{
    // Only even rates are halved. For example, 22050 with maxRate 8000 stops at 11025, because
    // 11025 is odd, even though it is still above the limit.
    while (pcm.sampleRate > maxRate && pcm.sampleRate % 2 == 0) {
        std::vector<int16_t> half;
        half.reserve(pcm.samples.size() / 2 + 1);
        for (size_t i = 0; i < pcm.samples.size(); i += 2) {
            const int next = i + 1 < pcm.samples.size() ? pcm.samples[i + 1] : pcm.samples[i];
            // The sum is computed as an int, so two loud samples can't overflow int16 before they
            // are halved. With an odd count, the last sample is averaged with itself.
            half.push_back(int16_t((pcm.samples[i] + next) / 2));
        }
        pcm.samples = std::move(half);
        pcm.sampleRate /= 2;
    }
    return pcm;
}

} // namespace authoring
