#include "hpi.h"

#include "Chunk.h"
#include "ReaderImpl.h"
#include "WriteAll.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

namespace hpi {

using format::inRange;

Reader::Impl::~Impl()
{
    libdeflate_free_decompressor(decompressor);
}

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
    if (h.dirStart < format::kHeaderSize || h.dirEnd < h.dirStart || h.dirEnd > size)
        return fail(Status::BadData, {}, "directory lies outside the file");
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
    return {};
}

Result Reader::Impl::extractItem(std::size_t i, std::vector<std::uint8_t>& out)
{
    const directory::Item& item = items[i];
    const std::string& path = entries[i].path;
    const std::uint64_t size = source.size();
    const std::uint64_t dataAt = item.dataAt;
    if (item.size == 0) {
        out.clear(); // some packers leave data_at of empty files at 0
        return {};
    }
    if (item.method == 0) {
        if (!inRange(dataAt, item.size, format::kHeaderSize, size))
            return fail(Status::BadData, path, "data lies outside the file");
        out.resize(item.size);
        if (!readPlain(dataAt, item.size, out.data()))
            return fail(Status::IoError, path, source.error());
        return {};
    }
    if (item.method > 2)
        return fail(Status::BadData, path, "unknown compression method " + std::to_string(item.method));

    // The chunk table gives the extent of the file's data; check it and every chunk header
    // before anything the size asks for is allocated.
    const std::uint64_t count = (std::uint64_t(item.size) + format::kChunkSize - 1) / format::kChunkSize;
    const std::uint64_t chunksAt = dataAt + count * 4;
    if (!inRange(dataAt, count * 4, format::kHeaderSize, size))
        return fail(Status::BadData, path, "chunk table lies outside the file");
    std::uint64_t total = 0;
    {
        const std::uint8_t* table = source.view(dataAt, count * 4);
        if (!table)
            return fail(Status::IoError, path, source.error());
        for (std::uint64_t c = 0; c < count; ++c) {
            std::uint8_t v[4];
            std::memcpy(v, table + c * 4, 4);
            crypt::apply(v, 4, dataAt + c * 4, mask);
            total += format::readU32(v);
        }
    }
    if (!inRange(chunksAt, total, format::kHeaderSize, size))
        return fail(Status::BadData, path, "chunks lie outside the file");
    const std::uint8_t* base = source.view(dataAt, count * 4 + total); // valid to the end
    if (!base)
        return fail(Status::IoError, path, source.error());

    plan.clear();
    std::uint64_t at = chunksAt;
    for (std::uint64_t c = 0; c < count; ++c) {
        auto where = [c] { return "chunk " + std::to_string(c) + ": "; };
        std::uint8_t v[4];
        std::memcpy(v, base + c * 4, 4);
        crypt::apply(v, 4, dataAt + c * 4, mask);
        const std::uint32_t tableLength = format::readU32(v);
        std::uint8_t raw[format::kChunkHeaderSize];
        if (tableLength < format::kChunkHeaderSize)
            return fail(Status::BadData, path, where() + "chunk table entry is too small");
        std::memcpy(raw, base + (at - dataAt), sizeof raw);
        crypt::apply(raw, sizeof raw, at, mask);
        const format::ChunkHeader header = format::parseChunkHeader(raw);
        const std::uint32_t expected = std::uint32_t(
            std::min<std::uint64_t>(format::kChunkSize, item.size - c * format::kChunkSize));
        if (std::string error = chunk::checkHeader(header, tableLength, expected); !error.empty())
            return fail(Status::BadData, path, where() + error);
        plan.push_back({header, at + format::kChunkHeaderSize});
        at += tableLength;
    }

    out.resize(item.size);
    if (!decompressor && !(decompressor = libdeflate_alloc_decompressor()))
        return fail(Status::IoError, path, "out of memory");
    for (std::size_t c = 0; c < plan.size(); ++c) {
        const detail::ChunkPlan& p = plan[c];
        const std::uint8_t* data = base + (p.dataAt - dataAt);
        if (mask) {
            scratch.resize(p.header.packedSize);
            std::memcpy(scratch.data(), data, p.header.packedSize);
            crypt::apply(scratch.data(), p.header.packedSize, p.dataAt, mask);
            data = scratch.data();
        }
        std::string reason;
        const Status status = chunk::decode(p.header, data, out.data() + c * format::kChunkSize,
                                            decompressor, scratch, reason);
        if (status != Status::Ok) {
            out.clear();
            return fail(status, path, "chunk " + std::to_string(c) + ": " + reason);
        }
    }
    return {};
}

Reader::Reader() = default;
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

Result Reader::open(const std::string& path)
{
    close();
    auto impl = std::make_unique<Impl>();
    impl->name = path;
    if (std::string error = impl->source.openFile(path); !error.empty())
        return impl->fail(Status::IoError, {}, error);
    Result result = impl->load();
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

void Reader::close()
{
    m.reset();
}

bool Reader::isOpen() const
{
    return m != nullptr;
}

const std::vector<Entry>& Reader::entries() const
{
    static const std::vector<Entry> none;
    return m ? m->entries : none;
}

long Reader::find(std::string_view entryPath) const
{
    if (!m)
        return -1;
    if (!entryPath.empty() && entryPath.front() == '\\')
        entryPath.remove_prefix(1);
    const auto it = m->index.find(entryPath);
    return it == m->index.end() ? -1 : it->second;
}

namespace {

Result checkSize(const ReaderAccess::Impl& m, std::size_t i, std::uint64_t maxSize)
{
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

Result Reader::extractToFile(std::string_view entryPath, const std::string& diskPath, std::uint64_t maxSize) const
{
    if (!m)
        return {Status::InvalidArgument, {}, std::string(entryPath), "no archive is open"};
    const long i = find(entryPath);
    if (i < 0)
        return m->fail(Status::NotFound, std::string(entryPath), "no such entry");
    const std::string& stored = m->entries[std::size_t(i)].path;
    if (!isSafeEntryPath(stored))
        return m->fail(Status::BadName, stored, "name cannot be used on disk");
    if (m->items[std::size_t(i)].isFolder)
        return m->fail(Status::InvalidArgument, stored, "is a folder");
    if (Result result = checkSize(*m, std::size_t(i), maxSize); !result)
        return result;
    std::vector<std::uint8_t> bytes;
    Result result = m->extractItem(std::size_t(i), bytes);
    if (!result)
        return result;

    const int fd = ::open(diskPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return m->fail(Status::IoError, stored, "cannot write " + diskPath + ": " + std::strerror(errno));
    if (!writeAll(fd, bytes.data(), bytes.size(), 0)) {
        const int err = errno;
        ::close(fd);
        return m->fail(Status::IoError, stored, "cannot write " + diskPath + ": " + std::strerror(err));
    }
    if (::close(fd) != 0)
        return m->fail(Status::IoError, stored, "cannot write " + diskPath + ": " + std::strerror(errno));
    return {};
}

} // namespace hpi
