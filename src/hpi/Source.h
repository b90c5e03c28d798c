#pragma once
// Where an archive's bytes come from: a file read through a window buffer, or memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hpi {

class Source {
public:
    Source() = default;
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // An empty string, or why the file cannot be read.
    std::string openFile(const std::string& path);
    void openMemory(std::span<const std::uint8_t> bytes);
    std::uint64_t size() const { return m_size; }

    // The caller reads the bytes [offset, offset + length) next, front to back (one entry's
    // stored data): a read inside them that misses the window takes as much of the rest of
    // them as the window holds, so that an entry costs one read. Reads outside them take
    // only what they ask for: bytes of entries nobody asked for are never read.
    void expect(std::uint64_t offset, std::uint64_t length);

    // The bytes [offset, offset + length), which the caller has checked lie in the file;
    // valid until the next call. nullptr when the read fails (see error()).
    const std::uint8_t* view(std::uint64_t offset, std::uint64_t length);
    // Copies the bytes into `to`; reads what the window does not hold straight into it,
    // unless they are part of what the caller expects.
    bool read(std::uint64_t offset, std::uint64_t length, std::uint8_t* to);
    std::string error() const;

    // Bytes read from the file since it was opened, and the reads that took them.
    std::uint64_t bytesRead() const { return m_bytesRead; }
    std::uint64_t reads() const { return m_reads; }

private:
    bool readAt(std::uint64_t offset, std::uint64_t length, std::uint8_t* to);
    // Reads straight into `to`, past the window.
    bool readAlone(std::uint64_t offset, std::uint64_t length, std::uint8_t* to);
    bool inWindow(std::uint64_t offset, std::uint64_t length) const
    {
        return offset >= m_windowAt && offset - m_windowAt <= m_windowLength &&
               length <= m_windowLength - (offset - m_windowAt);
    }
    bool expected(std::uint64_t offset) const { return offset >= m_expectAt && offset < m_expectEnd; }
    // A read from here goes on from where the reads before it ended: in the window, at its
    // end, or at the end of a read taken alone that went on from it.
    bool onward(std::uint64_t offset) const
    {
        return m_windowLength != 0 && offset >= m_windowAt &&
               offset <= std::max(m_windowAt + m_windowLength, m_onwardEnd);
    }

    int m_fd = -1;
    const std::uint8_t* m_memory = nullptr;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowAt = 0;
    std::uint64_t m_windowLength = 0;
    std::uint64_t m_expectAt = 0;
    std::uint64_t m_expectEnd = 0;
    std::uint64_t m_inOrder = 0;   // bytes the windows before this one were read on from
    std::uint64_t m_onwardEnd = 0; // the end of the reads taken alone that went on from the window
    std::uint64_t m_bytesRead = 0;
    std::uint64_t m_reads = 0;
    int m_errno = 0;
};

} // namespace hpi
