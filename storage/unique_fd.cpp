/*
 * A negative m_fd means that nothing is held, and both release and close leave -1 behind, so a
 * descriptor given away or already closed is not closed again by this object.
 */
#include "storage/unique_fd.h"

#include <cerrno>
#include <unistd.h>

namespace harvo {

UniqueFd::~UniqueFd() {
    close();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // Without this, overwriting m_fd would leak the descriptor held so far.
        close();
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool UniqueFd::close() {
    if (m_fd < 0) {
        return true;
    }
    // Linux frees the descriptor even when close reports an error, so it is
    // never retried.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return closed;
}

bool UniqueFd::writeAll(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // After a short write of 3 out of 10 bytes, the next round sends the remaining 7.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace harvo
