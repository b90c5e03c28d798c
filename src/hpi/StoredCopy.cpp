#include "StoredCopy.h"

#include "Chunk.h"
#include "Crypt.h"
#include "Format.h"
#include "PackPool.h"

#include <algorithm>

namespace hpi::pack {

namespace {

// Stored data copied from another archive passes through in pieces of at most this size.
constexpr std::size_t kCopyPiece = 1u << 20;

} // namespace

Copied Copier::copy(ReaderAccess::Impl& src, std::size_t i, Output& out)
{
    const directory::Item& item = src.items[i];
    const std::uint64_t fileSize = src.source.size();
    const std::uint64_t start = out.offset();
    reason.clear();
    Copied copied = Copied::Yes;
    if (item.size == 0)
        copied = Copied::Yes; // some packers leave data_at of empty files at 0
    else if (item.method == 0)
        copied = copyStored(src, item, fileSize, out);
    else if (item.method <= 2)
        copied = copyChunks(src, item, fileSize, out);
    else
        copied = unusable("unknown compression method " + std::to_string(item.method));
    if (copied == Copied::Unusable)
        out.rewind(start);
    return copied;
}

Copied Copier::unusable(std::string why)
{
    reason = std::move(why);
    return Copied::Unusable;
}

Copied Copier::copyStored(ReaderAccess::Impl& src, const directory::Item& item, std::uint64_t fileSize, Output& out)
{
    if (!format::inRange(item.dataAt, item.size, format::kHeaderSize, fileSize))
        return unusable("data lies outside the file");
    return pass(src, item.dataAt, item.size, out, nullptr);
}

Copied Copier::copyChunks(ReaderAccess::Impl& src, const directory::Item& item, std::uint64_t fileSize, Output& out)
{
    const std::uint64_t count = chunkCount(item.size);
    const std::uint64_t dataAt = item.dataAt;
    if (!format::inRange(dataAt, count * 4, format::kHeaderSize, fileSize))
        return unusable("chunk table lies outside the file");
    m_table.resize(std::size_t(count * 4));
    if (!src.readPlain(dataAt, m_table.size(), m_table.data()))
        return unusable(src.source.error());
    std::uint64_t total = 0;
    for (std::size_t c = 0; c < count; ++c)
        total += format::readU32(m_table.data() + c * 4);
    std::uint64_t at = dataAt + count * 4;
    if (!format::inRange(at, total, format::kHeaderSize, fileSize))
        return unusable("chunks lie outside the file");
    if (!out.write(m_table.data(), m_table.size()))
        return Copied::WriteFailed;
    for (std::size_t c = 0; c < count; ++c) {
        const std::string where = "chunk " + std::to_string(c) + ": ";
        const std::uint32_t tableLength = format::readU32(m_table.data() + c * 4);
        std::uint8_t raw[format::kChunkHeaderSize];
        if (tableLength < sizeof raw)
            return unusable(where + "chunk table entry is too small");
        if (!src.readPlain(at, sizeof raw, raw))
            return unusable(src.source.error());
        const format::ChunkHeader header = format::parseChunkHeader(raw);
        const std::uint32_t expected =
            std::uint32_t(std::min<std::uint64_t>(format::kChunkSize, item.size - c * format::kChunkSize));
        if (std::string error = chunk::checkHeader(header, tableLength, expected); !error.empty())
            return unusable(where + error);
        if (!out.write(raw, sizeof raw))
            return Copied::WriteFailed;
        std::uint32_t sum = 0;
        if (const Copied copied = pass(src, at + sizeof raw, header.packedSize, out, &sum); copied != Copied::Yes)
            return copied;
        if (sum != header.checksum)
            return unusable(where + "chunk checksum does not match");
        at += tableLength;
    }
    return Copied::Yes;
}

Copied Copier::pass(ReaderAccess::Impl& src, std::uint64_t at, std::uint64_t length, Output& out, std::uint32_t* sum)
{
    while (length) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(length, kCopyPiece));
        const std::uint8_t* p = src.source.view(at, n);
        if (!p)
            return unusable(src.source.error());
        if (src.mask) {
            m_piece.assign(p, p + n);
            crypt::apply(m_piece.data(), n, at, src.mask);
            p = m_piece.data();
        }
        if (sum)
            *sum += crypt::checksum(p, n);
        if (!out.write(p, n))
            return Copied::WriteFailed;
        at += n;
        length -= n;
    }
    return Copied::Yes;
}

} // namespace hpi::pack
