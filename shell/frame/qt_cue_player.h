#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <QObject>

#include "shell/document/cue.h"
#include "shell/frame/cue_stream.h"

class QAudioSink;

namespace harvo {

class CHarvoDoc;

// Plays the generated cues through the default sound output, never waiting
// for one to end: a new cue cuts the one still playing short. The output is
// opened at the first cue and reads on for the whole run, with a short
// buffer so a cue sounds at once; stopping and opening it again for every cue
// lost the cues on a sound server that holds a long buffer. It follows the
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
    std::unique_ptr<CueStream> m_stream;
    std::unique_ptr<QAudioSink> m_sink;
    bool m_outputMissing = false;
};

} // namespace harvo
