/*
 * Copies one entry's stored bytes from an open archive into the output without decompressing them.
 * copy picks a path by the item's method: copyStored passes a stored file's bytes through after a
 * range check, and copyChunks writes the decrypted chunk table, then each chunk's header and its
 * data, checked by the reader's own locateChunks and chunkHeader. Every data byte goes through
 * pass, which reads the source's view in pieces and removes the source's mask. reason holds the
 * text of the last failure.
 */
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
    // An empty entry counts as copied with nothing written, before its data offset is looked at.
    if (item.size == 0)
        copied = Copied::Yes; // some packers leave data_at of empty files at 0
    else if (item.method == 0)
        copied = copyStored(src, item, fileSize, out);
    else if (item.method <= 2)
        copied = copyChunks(src, i, out);
    else
        copied = unusable("unknown compression method " + std::to_string(item.method));
    // Only Unusable rewinds the output; after WriteFailed the output keeps what was written.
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

Copied Copier::copyChunks(ReaderAccess::Impl& src, std::size_t i, Output& out)
{
    // The reader's own checks of the chunk table and of each chunk's header.
    std::uint64_t count = 0, at = 0;
    if (const Result located = src.locateChunks(i, count, at); !located)
        return unusable(located.reason);
    if (!out.write(src.table.data(), src.table.size()))
        return Copied::WriteFailed;
    for (std::uint64_t c = 0; c < count; ++c) {
        format::ChunkHeader header;
        if (const Result checked = src.chunkHeader(i, c, at, header); !checked)
            return unusable(checked.reason);
        std::uint8_t raw[format::kChunkHeaderSize];
        format::storeChunkHeader(raw, header);
        if (!out.write(raw, sizeof raw))
            return Copied::WriteFailed;
        std::uint32_t sum = 0;
        if (const Copied copied = pass(src, at + sizeof raw, header.packedSize, out, &sum); copied != Copied::Yes)
            return copied;
        if (sum != header.checksum)
            return unusable("chunk " + std::to_string(c) + ": chunk checksum does not match");
        // Each 4-byte table entry is added to reach the next chunk, so the walk follows the table
        // rather than the header's packed size.
        at += format::readU32(src.table.data() + c * 4);
    }
    return Copied::Yes;
}

Copied Copier::pass(ReaderAccess::Impl& src, std::uint64_t at, std::uint64_t length, Output& out, std::uint32_t* sum)
{
    while (length) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(length, kCopyPiece));
        // The view is valid only until the next read, so each piece is written out before the next
        // one is taken.
        const std::uint8_t* p = src.source.view(at, n);
        if (!p)
            return unusable(src.source.error());
        if (src.mask) {
            m_piece.assign(p, p + n);
            // The mask depends on the file offset, so each piece is decoded at its own position
            // `at`, in a private copy that leaves the source's window as it was read.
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
