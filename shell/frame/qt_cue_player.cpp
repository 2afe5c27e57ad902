#include "shell/frame/qt_cue_player.h"

#include <utility>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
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
    return true;
}

void QtCuePlayer::Play(Cue cue) {
    if (!m_doc.cuesOn || m_doc.cueVolume <= 0 || !OpenOutput()) {
        return;
    }
    m_sink->stop();
    const std::vector<std::int16_t> samples = CueSamples(cue, m_doc.cueVolume);
    m_samples = QByteArray(reinterpret_cast<const char*>(samples.data()),
                           static_cast<qsizetype>(samples.size() * sizeof(std::int16_t)));
    m_buffer = std::make_unique<QBuffer>(&m_samples);
    m_buffer->open(QIODevice::ReadOnly);
    m_sink->start(m_buffer.get());
}

} // namespace harvo
