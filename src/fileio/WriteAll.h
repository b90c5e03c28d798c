#pragma once
// Writing a whole buffer to a file descriptor, through short writes and interrupts. Plain
// C++ over POSIX: the archive library and the platform layer both write with it.
#include <cstddef>
#include <cstdint>

namespace fileio {

// At the file's current position, which moves past the bytes written. False with errno set
// when the bytes cannot all be written (ENOSPC when nothing more goes).
bool writeAll(int fd, const void* data, std::size_t size);
// At offset; the file's position stays where it was. Fails as the one above.
bool writeAll(int fd, const void* data, std::size_t size, std::uint64_t offset);

} // namespace fileio
