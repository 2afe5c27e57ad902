#pragma once

#include <QByteArray>
#include <QIODevice>

namespace harvo {

// What the cue player's sound output reads: the samples of the latest cue,
// then silence until the next one. A new cue replaces what is left of the one
// before, so it cuts that one short. The output reads on between cues rather
// than being stopped and opened again for each, and it never runs dry: a
// sound server starts a stream that ran dry only once its buffer is full
// again, which a short cue never fills, and so held the cues back.
class CueStream final : public QIODevice {
    Q_OBJECT

public:
    explicit CueStream(QObject* parent = nullptr);

    // The samples to play next, from their start.
    void Replace(QByteArray samples);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    // Fills all of `maxSize`: the cue's samples left, then silence.
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QByteArray m_samples;
    qint64 m_position = 0;
};

} // namespace harvo
