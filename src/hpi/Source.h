#pragma once
// Where an archive's bytes come from: a file read through a window buffer, or memory.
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

    // The bytes [offset, offset + length), which the caller has checked lie in the file;
    // valid until the next call. Reads a window ahead, so that walking an archive in order
    // costs few reads and holds little memory. nullptr when the read fails (see error()).
    const std::uint8_t* view(std::uint64_t offset, std::uint64_t length);
    // Copies the bytes into `to`; reads large ranges straight into it.
    bool read(std::uint64_t offset, std::uint64_t length, std::uint8_t* to);
    std::string error() const;

private:
    bool readAt(std::uint64_t offset, std::uint64_t length, std::uint8_t* to);

    int m_fd = -1;
    const std::uint8_t* m_memory = nullptr;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowAt = 0;
    std::uint64_t m_windowLength = 0;
    int m_errno = 0;
};

} // namespace hpi
