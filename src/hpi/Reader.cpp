/*
 * Opens an archive from a file or from memory and gets its files back out. load checks the header,
 * decrypts and parses the directory, and builds the entries, a path index and the sorted data
 * starts that bound reads. Stored files are read directly. Compressed ones go through locateChunks
 * for the chunk table and chunkHeader for each checked header, then decodeChunk. They are decoded
 * into one buffer by extractItem, piece by piece to a sink by streamItem, or only checksummed by
 * checkItem. The public methods find the entry, refuse folders and sizes above the caller's limit,
 * then call these.
 */
#include "hpi.h"

#include "Chunk.h"
#include "ReaderImpl.h"
#include "fileio/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

namespace hpi {

using format::inRange;

Reader::Impl::~Impl() { libdeflate_free_decompressor(decompressor); }

Result Reader::Impl::load()
{
    const std::uint64_t size = source.size();
    if (size < format::kHeaderSize)
        return fail(Status::BadData, {}, "file is too short to be an archive");
    std::uint8_t raw[format::kHeaderSize];
    if (!source.read(0, sizeof raw, raw))
        return fail(Status::IoError, {}, source.error());
    const format::Header h{format::readU32(raw), format::readU32(raw + 4), format::readU32(raw + 8),
                           format::readU32(raw + 12), format::readU32(raw + 16)};
    if (h.marker != format::kMarker)
        return fail(Status::BadData, {}, "not an archive (wrong marker)");
    if (h.version == format::kSavedGame)
        return fail(Status::BadData, {}, "a saved game, not an archive");
    if (h.version != format::kVersion)
        return fail(Status::BadData, {}, "unknown archive version " + std::to_string(h.version));
    // The directory must start at or after the header and end within the file; a gap after the
    // header is accepted.
    if (h.dirStart < format::kHeaderSize || h.dirEnd < h.dirStart || h.dirEnd > size)
        return fail(Status::BadData, {}, "directory lies outside the file");
    // The mask is used for every later plain read and every chunk; chunkData skips decryption when
    // it is 0.
    mask = crypt::keyMask(h.key);

    std::vector<std::uint8_t> block(h.dirEnd - h.dirStart);
    if (!readPlain(h.dirStart, block.size(), block.data()))
        return fail(Status::IoError, {}, source.error());
    if (std::string error = directory::parse(block, h.dirStart, items); !error.empty())
        return fail(Status::BadData, {}, error);

    entries.reserve(items.size()); // no reallocation below: the index points into entries
    index.reserve(items.size());
    for (directory::Item& item : items)
        entries.push_back({std::move(item.path), item.isFolder, item.size, Method(item.method)}); // 0 for folders
    for (std::size_t i = 0; i < entries.size(); ++i)
        index.emplace(entries[i].path, long(i)); // the first of equal names wins
    // starts holds the directory start and the data start of every non-empty file, sorted, so
    // dataLimit can find where the next data begins; at most one slot per item plus one is needed.
    starts.reserve(items.size() + 1);
    starts.push_back(h.dirStart);
    for (const directory::Item& item : items)
        if (!item.isFolder && item.size != 0)
            starts.push_back(item.dataAt);
    std::sort(starts.begin(), starts.end());
    return {};
}

std::uint64_t Reader::Impl::dataLimit(std::uint64_t at) const
{
    // upper_bound finds the first start above at: with starts {20, 100, 500}, at 100 gives 500.
    // Past the last start, or beyond the file, the file's size is the bound.
    const auto next = std::upper_bound(starts.begin(), starts.end(), at);
    return next == starts.end() ? source.size() : std::min<std::uint64_t>(*next, source.size());
}

Result Reader::Impl::locateChunks(std::size_t i, std::uint64_t& count, std::uint64_t& chunksAt)
{
    const directory::Item& item = items[i];
    const std::string& path = entries[i].path;
    const std::uint64_t size = source.size();
    // The count rounds up: a size of one chunk plus one byte needs 2 chunks and an 8-byte table.
    count = (std::uint64_t(item.size) + format::kChunkSize - 1) / format::kChunkSize;
    chunksAt = std::uint64_t(item.dataAt) + count * 4;
    if (!inRange(item.dataAt, count * 4, format::kHeaderSize, size))
        return fail(Status::BadData, path, "chunk table lies outside the file");
    // The table and the chunks in one read: they end where the next file's data begin, and a
    // chunk that does not shrink grows by an eighth and a few bytes at most. A guess too
    // short costs a second read, never more than the chunks.
    const std::uint64_t guess = count * (4 + format::kChunkHeaderSize + 64) + item.size + item.size / 8;
    // The guess is capped by dataLimit, so it never reaches into the next file's data.
    source.expect(item.dataAt, std::min(guess, dataLimit(item.dataAt) - item.dataAt));
    table.resize(std::size_t(count * 4)); // at most 256 KiB: the size is a u32
    if (!readPlain(item.dataAt, table.size(), table.data()))
        return fail(Status::IoError, path, source.error());
    // The lengths are summed in 64 bits, so adding up many u32 values cannot overflow.
    std::uint64_t total = 0;
    for (std::uint64_t c = 0; c < count; ++c)
        total += format::readU32(table.data() + c * 4);
    if (!inRange(chunksAt, total, format::kHeaderSize, size))
        return fail(Status::BadData, path, "chunks lie outside the file");
    source.expect(chunksAt, total);
    return {};
}

Result Reader::Impl::chunkHeader(std::size_t i, std::uint64_t c, std::uint64_t at, format::ChunkHeader& header)
{
    const std::string& path = entries[i].path;
    auto where = [c] { return "chunk " + std::to_string(c) + ": "; };
    const std::uint32_t tableLength = format::readU32(table.data() + c * 4);
    // Each table length covers a chunk header plus its data, so a length shorter than one header
    // is refused before anything is read.
    if (tableLength < format::kChunkHeaderSize)
        return fail(Status::BadData, path, where() + "chunk table entry is too small");
    std::uint8_t raw[format::kChunkHeaderSize];
    if (!readPlain(at, sizeof raw, raw))
        return fail(Status::IoError, path, source.error());
    header = format::parseChunkHeader(raw);
    // Every chunk except the last holds kChunkSize plain bytes; the last holds the rest, so a size
    // of 2.5 chunks expects half a chunk for chunk 2.
    const std::uint32_t expected =
        std::uint32_t(std::min<std::uint64_t>(format::kChunkSize, items[i].size - c * format::kChunkSize));
    if (std::string error = chunk::checkHeader(header, tableLength, expected); !error.empty())
        return fail(Status::BadData, path, where() + error);
    return {};
}

const std::uint8_t* Reader::Impl::chunkData(const detail::ChunkPlan& chunk)
{
    const std::uint8_t* data = source.view(chunk.dataAt, chunk.header.packedSize);
    // With no mask the source's bytes are used in place; otherwise they are copied to scratch and
    // decrypted by their file offset, so the source is not changed.
    if (!data || !mask)
        return data;
    scratch.resize(chunk.header.packedSize);
    std::memcpy(scratch.data(), data, chunk.header.packedSize);
    crypt::apply(scratch.data(), chunk.header.packedSize, chunk.dataAt, mask);
    return scratch.data();
}

Result Reader::Impl::decodeChunk(std::size_t i, std::uint64_t c, const detail::ChunkPlan& chunk, std::uint8_t* out)
{
    // The decompressor is made on first use, kept for later chunks, and freed by the destructor.
    if (!decompressor && !(decompressor = libdeflate_alloc_decompressor()))
        return fail(Status::IoError, entries[i].path, "out of memory");
    const std::uint8_t* data = chunkData(chunk);
    if (!data)
        return fail(Status::IoError, entries[i].path, source.error());
    std::string reason;
    const Status status = chunk::decode(chunk.header, data, out, decompressor, scratch, reason);
    if (status != Status::Ok)
        return fail(status, entries[i].path, "chunk " + std::to_string(c) + ": " + reason);
    return {};
}

Result Reader::Impl::extractItem(std::size_t i, std::vector<std::uint8_t>& out)
{
    const directory::Item& item = items[i];
    const std::string& path = entries[i].path;
    if (item.size == 0) {
        out.clear(); // some packers leave data_at of empty files at 0
        return {};
    }
    if (item.method == 0) {
        if (!inRange(item.dataAt, item.size, format::kHeaderSize, source.size()))
            return fail(Status::BadData, path, "data lies outside the file");
        source.expect(item.dataAt, item.size);
        out.resize(item.size);
        if (!readPlain(item.dataAt, item.size, out.data()))
            return fail(Status::IoError, path, source.error());
        return {};
    }
    // Method 0 is stored; only 1 and 2 are read as chunked.
    if (item.method > 2)
        return fail(Status::BadData, path, "unknown compression method " + std::to_string(item.method));

    // Every chunk header is checked before anything the size asks for is allocated.
    std::uint64_t count = 0, at = 0;
    if (Result result = locateChunks(i, count, at); !result)
        return result;
    // The headers that the source does not hold yet are read alone, so that the chunks are
    // read once, as they are decoded.
    const std::uint64_t chunksAt = at;
    source.expect(chunksAt, 0);
    plan.clear();
    for (std::uint64_t c = 0; c < count; ++c) {
        format::ChunkHeader header;
        if (Result result = chunkHeader(i, c, at, header); !result)
            return result;
        plan.push_back({header, at + format::kChunkHeaderSize});
        // The next header lies one table length further on, because the chunks sit back to back
        // after the table.
        at += format::readU32(table.data() + c * 4);
    }
    // Now the whole chunk area, at - chunksAt bytes, is expected, so it can be read once as the
    // chunks are decoded.
    source.expect(chunksAt, at - chunksAt);
    out.resize(item.size);
    for (std::size_t c = 0; c < plan.size(); ++c) {
        // Chunk c fills bytes from c * kChunkSize on; each header's size was checked against that
        // slot before out was sized.
        if (Result result = decodeChunk(i, c, plan[c], out.data() + c * format::kChunkSize); !result) {
            // On failure out is emptied rather than left partly filled.
            out.clear();
            return result;
        }
    }
    return {};
}

Result Reader::Impl::streamItem(std::size_t i, const Reader::Sink& sink)
{
    const directory::Item& item = items[i];
    const std::string& path = entries[i].path;
    auto give = [&](const std::uint8_t* data, std::size_t size) -> Result {
        if (!sink(data, size))
            return fail(Status::IoError, path, "the extracted bytes could not be taken");
        return {};
    };
    if (item.size == 0)
        return {};
    if (item.method == 0) {
        if (!inRange(item.dataAt, item.size, format::kHeaderSize, source.size()))
            return fail(Status::BadData, path, "data lies outside the file");
        source.expect(item.dataAt, item.size);
        // piece is one chunk long and reused, so a stored file of any size goes out in reads of at
        // most kChunkSize.
        piece.resize(format::kChunkSize);
        for (std::uint64_t done = 0; done < item.size;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(format::kChunkSize, item.size - done));
            if (!readPlain(item.dataAt + done, n, piece.data()))
                return fail(Status::IoError, path, source.error());
            if (Result result = give(piece.data(), n); !result)
                return result;
            done += n;
        }
        return {};
    }
    if (item.method > 2)
        return fail(Status::BadData, path, "unknown compression method " + std::to_string(item.method));
    std::uint64_t count = 0, at = 0;
    if (Result result = locateChunks(i, count, at); !result)
        return result;
    piece.resize(format::kChunkSize);
    // Unlike extractItem, each header is read just before its chunk is decoded, so a bad chunk
    // late in the file is found only after the earlier chunks reached the sink.
    for (std::uint64_t c = 0; c < count; ++c) {
        detail::ChunkPlan chunk{};
        if (Result result = chunkHeader(i, c, at, chunk.header); !result)
            return result;
        chunk.dataAt = at + format::kChunkHeaderSize;
        if (Result result = decodeChunk(i, c, chunk, piece.data()); !result)
            return result;
        // plainSize has passed checkHeader against the expected size for this chunk, so exactly
        // the chunk's bytes go to the sink.
        if (Result result = give(piece.data(), chunk.header.plainSize); !result)
            return result;
        at += format::readU32(table.data() + c * 4);
    }
    return {};
}

Result Reader::Impl::checkItem(std::size_t i)
{
    const directory::Item& item = items[i];
    const std::string& path = entries[i].path;
    if (item.size == 0)
        return {};
    // A stored file has no checksum to test; only its bounds are checked.
    if (item.method == 0) {
        if (!inRange(item.dataAt, item.size, format::kHeaderSize, source.size()))
            return fail(Status::BadData, path, "data lies outside the file");
        return {};
    }
    if (item.method > 2)
        return fail(Status::BadData, path, "unknown compression method " + std::to_string(item.method));
    std::uint64_t count = 0, at = 0;
    if (Result result = locateChunks(i, count, at); !result)
        return result;
    for (std::uint64_t c = 0; c < count; ++c) {
        detail::ChunkPlan chunk{};
        if (Result result = chunkHeader(i, c, at, chunk.header); !result)
            return result;
        chunk.dataAt = at + format::kChunkHeaderSize;
        const std::uint8_t* data = chunkData(chunk);
        if (!data)
            return fail(Status::IoError, path, source.error());
        // The checksum covers the packed bytes after decryption; nothing is decompressed.
        if (crypt::checksum(data, chunk.header.packedSize) != chunk.header.checksum)
            return fail(Status::BadData, path, "chunk " + std::to_string(c) + ": chunk checksum does not match");
        at += format::readU32(table.data() + c * 4);
    }
    return {};
}

Reader::Reader() = default;
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

Result Reader::open(const std::string& path)
{
    // Whatever was open is closed first, so a failed open leaves no archive open.
    close();
    auto impl = std::make_unique<Impl>();
    impl->name = path;
    if (std::string error = impl->source.openFile(path); !error.empty())
        return impl->fail(Status::IoError, {}, error);
    Result result = impl->load();
    // impl is kept only when load succeeds; on failure it is destroyed with its source.
    if (result)
        m = std::move(impl);
    return result;
}

Result Reader::openBytes(std::span<const std::uint8_t> bytes, const std::string& name)
{
    close();
    auto impl = std::make_unique<Impl>();
    impl->name = name;
    impl->source.openMemory(bytes);
    Result result = impl->load();
    if (result)
        m = std::move(impl);
    return result;
}

void Reader::close() { m.reset(); }

bool Reader::isOpen() const { return m != nullptr; }

const std::vector<Entry>& Reader::entries() const
{
    // With no archive open, an empty list is returned, so callers can iterate without checking
    // isOpen.
    static const std::vector<Entry> none;
    return m ? m->entries : none;
}

long Reader::find(std::string_view entryPath) const
{
    if (!m)
        return -1;
    // A leading backslash is dropped: "\\a\\b" finds the same entry as "a\\b".
    if (!entryPath.empty() && entryPath.front() == '\\')
        entryPath.remove_prefix(1);
    const auto it = m->index.find(entryPath);
    return it == m->index.end() ? -1 : it->second;
}

namespace {

Result checkSize(const ReaderAccess::Impl& m, std::size_t i, std::uint64_t maxSize)
{
    // Sizes are u32, so any maxSize of 2^32 - 1 or more lets every entry through.
    const std::uint32_t size = m.items[i].size;
    if (size <= maxSize)
        return {};
    return m.fail(Status::TooLarge, m.entries[i].path,
                  "is " + std::to_string(size) + " bytes, more than the " + std::to_string(maxSize) + " allowed");
}

} // namespace

Result Reader::extract(std::string_view entryPath, std::vector<std::uint8_t>& out, std::uint64_t maxSize) const
{
    if (!m)
        return {Status::InvalidArgument, {}, std::string(entryPath), "no archive is open"};
    const long i = find(entryPath);
    if (i < 0)
        return m->fail(Status::NotFound, std::string(entryPath), "no such entry");
    if (m->items[std::size_t(i)].isFolder)
        return m->fail(Status::InvalidArgument, m->entries[std::size_t(i)].path, "is a folder");
    if (Result result = checkSize(*m, std::size_t(i), maxSize); !result)
        return result;
    return m->extractItem(std::size_t(i), out);
}

namespace {

// The file entry i of an open archive, or why it cannot be extracted.
Result fileEntry(const ReaderAccess::Impl* m, std::string_view entryPath, long& i)
{
    if (!m)
        return {Status::InvalidArgument, {}, std::string(entryPath), "no archive is open"};
    i = -1;
    // The same leading-backslash rule as find, so both lookups agree.
    const auto it = m->index.find(!entryPath.empty() && entryPath.front() == '\\' ? entryPath.substr(1) : entryPath);
    if (it == m->index.end())
        return m->fail(Status::NotFound, std::string(entryPath), "no such entry");
    i = it->second;
    if (m->items[std::size_t(i)].isFolder)
        return m->fail(Status::InvalidArgument, m->entries[std::size_t(i)].path, "is a folder");
    return {};
}

} // namespace

Result Reader::extractTo(std::string_view entryPath, const Sink& sink, std::uint64_t maxSize) const
{
    long i = -1;
    if (Result result = fileEntry(m.get(), entryPath, i); !result)
        return result;
    if (Result result = checkSize(*m, std::size_t(i), maxSize); !result)
        return result;
    return m->streamItem(std::size_t(i), sink);
}

Result Reader::checkStored(std::string_view entryPath) const
{
    long i = -1;
    if (Result result = fileEntry(m.get(), entryPath, i); !result)
        return result;
    return m->checkItem(std::size_t(i));
}

// The entry at index of entries() is a file of an open archive.
Result Reader::fileAt(std::size_t index) const
{
    if (!m)
        return {Status::InvalidArgument, {}, {}, "no archive is open"};
    if (index >= m->entries.size())
        return m->fail(Status::NotFound, {}, "no such entry");
    if (m->items[index].isFolder)
        return m->fail(Status::InvalidArgument, m->entries[index].path, "is a folder");
    return {};
}

Result Reader::extractAt(std::size_t index, std::vector<std::uint8_t>& out, std::uint64_t maxSize) const
{
    if (Result result = fileAt(index); !result)
        return result;
    if (Result result = checkSize(*m, index, maxSize); !result)
        return result;
    return m->extractItem(index, out);
}

Result Reader::checkStoredAt(std::size_t index) const
{
    if (Result result = fileAt(index); !result)
        return result;
    return m->checkItem(index);
}

Result Reader::extractToFile(std::string_view entryPath, const std::string& diskPath, std::uint64_t maxSize) const
{
    if (!m)
        return {Status::InvalidArgument, {}, std::string(entryPath), "no archive is open"};
    const long i = find(entryPath);
    if (i < 0)
        return m->fail(Status::NotFound, std::string(entryPath), "no such entry");
    const std::string& stored = m->entries[std::size_t(i)].path;
    // The stored name is checked before anything is created on disk.
    if (!isSafeEntryPath(stored))
        return m->fail(Status::BadName, stored, "name cannot be used on disk");
    if (m->items[std::size_t(i)].isFolder)
        return m->fail(Status::InvalidArgument, stored, "is a folder");
    if (Result result = checkSize(*m, std::size_t(i), maxSize); !result)
        return result;

    // An existing file at diskPath is truncated; the entry is then streamed into it at increasing
    // offsets.
    const int fd = ::open(diskPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return m->fail(Status::IoError, stored, "cannot write " + diskPath + ": " + std::strerror(errno));
    std::uint64_t written = 0;
    int err = 0;
    Result result = m->streamItem(std::size_t(i), [&](const std::uint8_t* data, std::size_t size) {
        if (!fileio::writeAll(fd, data, size, written)) {
            err = errno;
            return false;
        }
        written += size;
        return true;
    });
    // A close error is used only when streaming succeeded and no write failed, so the first cause
    // is the one reported.
    if (::close(fd) != 0 && result && err == 0)
        err = errno;
    // A write error wins over streamItem's "could not be taken" result, because it gives the errno
    // that made the sink refuse.
    if (err != 0)
        return m->fail(Status::IoError, stored, "cannot write " + diskPath + ": " + std::strerror(err));
    return result;
}

} // namespace hpi
