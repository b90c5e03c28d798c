#include "Source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hpi {

namespace {
// The most one read takes beyond what it asks for, and only of what the caller expects.
constexpr std::uint64_t kWindow = 256u << 10;
// Where a view of no bytes points.
constexpr std::uint8_t kNothing = 0;
} // namespace

Source::~Source()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string Source::openFile(const std::string& path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return std::string("cannot open: ") + std::strerror(errno);
    struct stat st {};
    if (fstat(m_fd, &st) != 0)
        return std::string("cannot read: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    m_size = std::uint64_t(st.st_size);
    posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return {};
}

void Source::openMemory(std::span<const std::uint8_t> bytes)
{
    m_memory = bytes.data();
    m_size = bytes.size();
}

void Source::expect(std::uint64_t offset, std::uint64_t length)
{
    m_expectAt = std::min(offset, m_size);
    m_expectEnd = m_expectAt + std::min(length, m_size - m_expectAt);
}

bool Source::readAt(std::uint64_t offset, std::uint64_t length, std::uint8_t* to)
{
    while (length) {
        const ssize_t n = ::pread(m_fd, to, length, off_t(offset));
        ++m_reads;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : 0; // 0: the file shrank under us
            return false;
        }
        m_bytesRead += std::uint64_t(n);
        to += n;
        offset += std::uint64_t(n);
        length -= std::uint64_t(n);
    }
    return true;
}

const std::uint8_t* Source::view(std::uint64_t offset, std::uint64_t length)
{
    if (m_memory)
        return m_memory + offset;
    if (length == 0)
        return &kNothing;
    if (inWindow(offset, length))
        return m_window.data() + (offset - m_windowAt);
    // A caller that reads on from within the window walks the archive in order (every entry,
    // or a run of neighbours): read ahead of it by an eighth of what it has read in order so
    // far, so that such a walk costs few reads and the end of a run wastes little.
    m_inOrder = onward(offset) ? m_inOrder + (offset - m_windowAt) : 0;
    const std::uint64_t wanted = (expected(offset) ? std::max(length, m_expectEnd - offset) : length) + m_inOrder / 8;
    const std::uint64_t n = std::max(length, std::min({wanted, kWindow, m_size - offset}));
    // A walk that runs over the window's end keeps what the window holds of the range, so
    // that no byte is read twice.
    std::uint64_t kept = 0;
    if (offset >= m_windowAt && offset - m_windowAt < m_windowLength)
        kept = m_windowLength - (offset - m_windowAt);
    if (m_window.size() < n)
        m_window.resize(n);
    if (kept)
        std::memmove(m_window.data(), m_window.data() + (offset - m_windowAt), kept);
    m_windowLength = 0;
    if (!readAt(offset + kept, n - kept, m_window.data() + kept))
        return nullptr;
    m_windowAt = offset;
    m_windowLength = n;
    m_onwardEnd = 0;
    return m_window.data();
}

bool Source::readAlone(std::uint64_t offset, std::uint64_t length, std::uint8_t* to)
{
    // One that goes on from the window (a chunk header over its end) keeps the walk going.
    const bool goesOn = onward(offset);
    if (!readAt(offset, length, to))
        return false;
    if (goesOn)
        m_onwardEnd = std::max(m_onwardEnd, offset + length);
    return true;
}

bool Source::read(std::uint64_t offset, std::uint64_t length, std::uint8_t* to)
{
    if (length == 0)
        return true;
    const std::uint8_t* p = nullptr;
    if (m_memory)
        p = m_memory + offset;
    else if (inWindow(offset, length))
        p = m_window.data() + (offset - m_windowAt);
    else if (length < kWindow && expected(offset))
        p = view(offset, length);
    else
        return readAlone(offset, length, to);
    if (!p)
        return false;
    std::memcpy(to, p, length);
    return true;
}

std::string Source::error() const
{
    return m_errno ? std::string("cannot read: ") + std::strerror(m_errno) : "file changed while being read";
}

} // namespace hpi
