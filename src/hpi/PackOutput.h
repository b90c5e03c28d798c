#pragma once
// The archive's data as pack writes it: buffered, at increasing file offsets, encrypted by
// offset on the way out.
#include "Crypt.h"
#include "fileio/WriteAll.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hpi::pack {

class Output {
public:
    Output(int fd, std::uint64_t offset, std::uint8_t mask)
        : m_fd(fd)
        , m_offset(offset)
        , m_mask(mask)
    {
        m_buffer.reserve(kBufferSize);
    }

    std::uint64_t offset() const { return m_offset + m_buffer.size(); }

    bool write(const std::uint8_t* data, std::size_t size)
    {
        // A large piece goes out as it is, not through the buffer, when nothing needs
        // encrypting.
        if (m_mask == 0 && size >= kBufferSize) {
            if (!flush() || !fileio::writeAll(m_fd, data, size, m_offset))
                return false;
            m_offset += size;
            return true;
        }
        while (size) {
            const std::size_t n = std::min(size, kBufferSize - m_buffer.size());
            m_buffer.insert(m_buffer.end(), data, data + n);
            data += n;
            size -= n;
            if (m_buffer.size() == kBufferSize && !flush())
                return false;
        }
        return true;
    }

    // Drops what was written from `offset` on (at most offset()); later writes replace it.
    void rewind(std::uint64_t offset)
    {
        if (offset >= m_offset) {
            m_buffer.resize(std::size_t(offset - m_offset));
        } else {
            m_buffer.clear();
            m_offset = offset;
        }
    }

    // Overwrites bytes written before (below offset()), wherever they are by now.
    bool patch(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
    {
        if (offset < m_offset) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(size, m_offset - offset));
            std::vector<std::uint8_t> piece(data, data + n);
            crypt::apply(piece.data(), n, offset, m_mask);
            if (!fileio::writeAll(m_fd, piece.data(), n, offset))
                return false;
            offset += n;
            data += n;
            size -= n;
        }
        if (size)
            std::memcpy(m_buffer.data() + (offset - m_offset), data, size);
        return true;
    }

    bool flush()
    {
        crypt::apply(m_buffer.data(), m_buffer.size(), m_offset, m_mask);
        const bool ok = fileio::writeAll(m_fd, m_buffer.data(), m_buffer.size(), m_offset);
        m_offset += m_buffer.size();
        m_buffer.clear();
        return ok;
    }

private:
    static constexpr std::size_t kBufferSize = 1u << 20;
    int m_fd;
    std::uint64_t m_offset;
    std::uint8_t m_mask;
    std::vector<std::uint8_t> m_buffer;
};

} // namespace hpi::pack
