#include "shell/frame/cue_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace harvo {

CueStream::CueStream(QObject* parent) : QIODevice(parent) {
    // Unbuffered: a read-ahead buffer would hold silence read before the next
    // cue came, and the cue would wait behind it.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void CueStream::Replace(QByteArray samples) {
    m_samples = std::move(samples);
    m_position = 0;
    emit readyRead();
}

qint64 CueStream::bytesAvailable() const {
    // Silence never ends.
    return std::numeric_limits<qint32>::max() + QIODevice::bytesAvailable();
}

qint64 CueStream::readData(char* data, qint64 maxSize) {
    if (maxSize <= 0) {
        return 0;
    }
    const qint64 cue = std::clamp<qint64>(m_samples.size() - m_position, 0, maxSize);
    std::memcpy(data, m_samples.constData() + m_position, static_cast<std::size_t>(cue));
    m_position += cue;
    // Zero is silence in signed 16-bit samples; an even count keeps the
    // samples whole.
    std::memset(data + cue, 0, static_cast<std::size_t>(maxSize - cue));
    if (m_position >= m_samples.size()) {
        m_samples.clear();
        m_position = 0;
    }
    return maxSize;
}

qint64 CueStream::writeData(const char*, qint64) {
    return -1;
}

} // namespace harvo
