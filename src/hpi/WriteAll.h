#pragma once
// Writing a whole buffer at a file offset, through short writes and interrupts.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace hpi {

// False with errno set when the bytes cannot all be written (ENOSPC when nothing more goes).
inline bool writeAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    while (size) {
        const ssize_t n = ::pwrite(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

} // namespace hpi
