#include "Source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hpi {

namespace {
constexpr std::uint64_t kWindow = 4u << 20;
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

bool Source::readAt(std::uint64_t offset, std::uint64_t length, std::uint8_t* to)
{
    while (length) {
        const ssize_t n = ::pread(m_fd, to, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : 0; // 0: the file shrank under us
            return false;
        }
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
    if (offset >= m_windowAt && offset + length <= m_windowAt + m_windowLength)
        return m_window.data() + (offset - m_windowAt);
    const std::uint64_t n = std::min(m_size - offset, std::max(length, kWindow));
    if (m_window.size() < n)
        m_window.resize(n);
    m_windowLength = 0;
    if (!readAt(offset, n, m_window.data()))
        return nullptr;
    m_windowAt = offset;
    m_windowLength = n;
    return m_window.data();
}

bool Source::read(std::uint64_t offset, std::uint64_t length, std::uint8_t* to)
{
    if (length == 0)
        return true;
    if (m_memory || length < kWindow) {
        const std::uint8_t* p = view(offset, length);
        if (!p)
            return false;
        std::memcpy(to, p, length);
        return true;
    }
    return readAt(offset, length, to);
}

std::string Source::error() const
{
    return m_errno ? std::string("cannot read: ") + std::strerror(m_errno) : "file changed while being read";
}

} // namespace hpi
