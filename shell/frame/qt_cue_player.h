#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <QByteArray>
#include <QObject>

#include "shell/document/cue.h"

class QAudioSink;
class QBuffer;

namespace harvo {

class CHarvoDoc;

// Plays the generated cues through the default sound output, never waiting
// for one to end: a new cue cuts the one still playing short. It follows the
// document's cue setting and volume at every cue. Without a sound device the
// cues are skipped, and the first skip is reported once through `note`.
class QtCuePlayer final : public QObject {
    Q_OBJECT

public:
    QtCuePlayer(const CHarvoDoc& doc, std::function<void(std::string_view)> note);
    ~QtCuePlayer() override;

    void Play(Cue cue);

private:
    bool OpenOutput();

    const CHarvoDoc& m_doc;
    std::function<void(std::string_view)> m_note;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_buffer;
    QByteArray m_samples;
    bool m_outputMissing = false;
};

} // namespace harvo
