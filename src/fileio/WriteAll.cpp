/*
 * Both writeAll forms share one loop that repeats write or pwrite until every byte is out. With an
 * offset, the loop advances its own copy of the offset, so the descriptor's position is left
 * alone. A size of 0 returns true without any call.
 */
#include "fileio/WriteAll.h"

#include <cerrno>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace fileio {

namespace {

bool writeWhole(int fd, const void* data, std::size_t size, std::optional<std::uint64_t> offset)
{
    const char* next = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = offset ? ::pwrite(fd, next, size, off_t(*offset)) : ::write(fd, next, size);
        // An interrupted call is retried with the same bytes.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that moves nothing while bytes remain is reported as ENOSPC, so the loop
            // cannot spin forever.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        next += n;
        size -= std::size_t(n);
        // The offset follows partial writes. For example, from offset 100, if 40 of 64 bytes are
        // written, the next pwrite sends the remaining 24 at offset 140.
        if (offset)
            *offset += std::uint64_t(n);
    }
    return true;
}

} // namespace

bool writeAll(int fd, const void* data, std::size_t size) { return writeWhole(fd, data, size, std::nullopt); }

bool writeAll(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    return writeWhole(fd, data, size, offset);
}

} // namespace fileio
