#include "shell/frame/qt_cue_player.h"

#include <utility>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QMediaDevices>

#include "shell/document/cue_sound.h"
#include "shell/document/harvo_doc.h"

namespace harvo {

QtCuePlayer::QtCuePlayer(const CHarvoDoc& doc, std::function<void(std::string_view)> note)
    : m_doc(doc), m_note(std::move(note)) {}

QtCuePlayer::~QtCuePlayer() {
    if (m_sink) {
        m_sink->stop();
    }
}

bool QtCuePlayer::OpenOutput() {
    if (m_sink) {
        return true;
    }
    if (m_outputMissing) {
        return false;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(kCueSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) {
        m_outputMissing = true;
        if (m_note) {
            m_note("No sound device: the audible cues are skipped");
        }
        return false;
    }
    m_sink = std::make_unique<QAudioSink>(device, format);
    // About 100 ms: a cue follows its scan at once, and the buffer holds
    // several of the 20 ms periods the output is fed in. With fewer, the
    // sound server never got the buffer full enough to start the stream.
    m_sink->setBufferSize(format.bytesForDuration(100000));
    m_stream = std::make_unique<CueStream>();
    m_sink->start(m_stream.get());
    return true;
}

void QtCuePlayer::Play(Cue cue) {
    if (!m_doc.cuesOn || m_doc.cueVolume <= 0 || !OpenOutput()) {
        return;
    }
    const std::vector<std::int16_t> samples = CueSamples(cue, m_doc.cueVolume);
    m_stream->Replace(QByteArray(reinterpret_cast<const char*>(samples.data()),
                                 static_cast<qsizetype>(samples.size() * sizeof(std::int16_t))));
}

} // namespace harvo
