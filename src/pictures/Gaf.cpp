#include "pictures/Gaf.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <unordered_set>

namespace pictures {

using pictures::format::Bytes;

std::string foldName(std::string_view name)
{
    std::string folded(name);
    for (char& ch : folded) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            ch = char(c + 32);
        else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x8A || c == 0x8C || c == 0x8E)
            ch = char(c + (c >= 0xC0 ? 32 : 16));
        else if (c == 0x9F)
            ch = char(0xFF);
    }
    return folded;
}

std::string TrimGafName(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// ---- classGAFFrame ---------------------------------------------------------------------------

void classGAFFrame::Initialize()
{
    Pixels.assign(1, 0);
    Subframes.clear();
}

bool classGAFFrame::Load(const Bytes& file, std::int64_t offset, pictures::LoadContext& context)
{
    Initialize();
    Header = {};
    if (context.framesLeft <= 0)
        return false;
    --context.framesLeft;

    const auto header = file.frameHeader(offset);
    if (!header)
        return false;
    Header = *header;
    const std::int64_t width = Header.Width;
    const std::int64_t height = Header.Height;
    if (width <= 0 || height <= 0 || width > pictures::kMaxFrameSide || height > pictures::kMaxFrameSide)
        return false;
    const std::int64_t area = width * height;
    if (area > context.workLeft)
        return false;
    context.workLeft -= area;
    Pixels.assign(std::size_t(area), pictures::format::kBackgroundIndex);

    const std::int64_t data = Header.PixelDataOffset;
    if (Header.SubframeCount > 0) {
        const auto table = file.span(data, std::uint64_t(Header.SubframeCount) * 4);
        if (!table)
            return false;
        if (int(context.openRecords.size()) >= pictures::kMaxSubframeDepth)
            return false; // nested deeper than any real file
        context.openRecords.push_back(offset);
        for (int i = 0; i < Header.SubframeCount; ++i) {
            const std::int64_t sub = *file.i32(data + 4 * std::int64_t(i));
            // A subframe that leads back to a record being read would never end.
            if (std::find(context.openRecords.begin(), context.openRecords.end(), sub) != context.openRecords.end())
                continue;
            classGAFFrame frame;
            if (frame.Load(file, sub, context))
                Subframes.push_back(std::move(frame));
        }
        context.openRecords.pop_back();
        return true;
    }

    if (Header.Compression == 0) {
        const auto raw = file.span(data, std::uint64_t(area));
        if (!raw)
            return false;
        std::copy(raw->begin(), raw->end(), Pixels.begin());
        return true;
    }
    if (Header.Compression == 1)
        return decodeRows(file, context);
    return true; // another compression: no pixel data, all background
}

// Rows from the top, each a 16-bit length and that many bytes of run codes. A control byte
// with bit 0 set skips c >> 1 pixels; else with bit 1 set repeats the next byte (c >> 2) + 1
// times; else copies the next (c >> 2) + 1 bytes. Runs are not clipped at the row's end:
// they go on into the next row's pixels, and only the end of the buffer stops them.
bool classGAFFrame::decodeRows(const Bytes& file, pictures::LoadContext& context)
{
    const std::int64_t width = Width();
    const std::int64_t height = Height();
    const std::int64_t size = std::int64_t(Pixels.size());
    std::int64_t pos = Header.PixelDataOffset;
    for (std::int64_t y = 0; y < height; ++y) {
        const auto rowLength = file.i16(pos);
        if (!rowLength)
            return false;
        pos += 2;
        if (*rowLength <= 0)
            continue;
        const std::int64_t length = *rowLength;
        if (length > context.workLeft)
            return false;
        context.workLeft -= length;
        const auto row = file.span(pos, std::uint64_t(length));
        if (!row)
            return false;
        pos += length;

        const std::int64_t start = width * y;
        std::int64_t x = 0;
        std::int64_t p = 0;
        while (p < length) {
            const std::uint8_t c = (*row)[std::size_t(p++)];
            if (c & 1) {
                x += c >> 1;
                continue;
            }
            const std::int64_t n = (c >> 2) + 1;
            const bool repeat = (c & 2) != 0;
            if (p + (repeat ? 1 : n) > length)
                return false; // the run needs more bytes than the row has
            if (start + x + n > size)
                return false; // the run passes the end of the picture
            std::uint8_t* out = Pixels.data() + start + x;
            if (repeat) {
                std::fill_n(out, n, (*row)[std::size_t(p)]);
                p += 1;
            } else {
                std::copy_n(row->data() + p, n, out);
                p += n;
            }
            x += n;
        }
    }
    return true;
}

// ---- classGAFAnimation -----------------------------------------------------------------------

void classGAFAnimation::Load(const Bytes& file, std::int64_t offset, pictures::LoadContext& context)
{
    Frames.clear();
    const auto header = file.entryHeader(offset);
    if (!header)
        return;
    Name = TrimGafName(std::string_view(header->Name.data(), header->Name.size()));
    if (header->FrameCount < 1)
        return;
    // Only the first two records of the frame table are used.
    const int records = std::min<int>(header->FrameCount, 2);
    for (int i = 0; i < records; ++i) {
        const auto entry = file.frameEntry(offset + std::int64_t(pictures::format::kEntryHeaderSize) +
                                           std::int64_t(pictures::format::kFrameEntrySize) * i);
        if (!entry)
            return;
        if (entry->FrameOffset <= 0)
            continue;
        classGAFFrame frame;
        if (frame.Load(file, entry->FrameOffset, context))
            Frames.push_back(std::move(frame));
    }
}

// ---- classGAF --------------------------------------------------------------------------------

bool classGAF::Load(const std::filesystem::path& FileName)
{
    // Only an existing regular file is opened, for reading: nothing is created, and a
    // pipe or a device never blocks the reader.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec))
        return true;
    const std::uintmax_t size = std::filesystem::file_size(FileName, ec);
    if (ec || size == 0 || size > pictures::kMaxFileSize)
        return true;
    std::ifstream in(FileName, std::ios::in | std::ios::binary);
    if (!in)
        return true;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return LoadBytes(bytes);
}

bool classGAF::LoadBytes(std::span<const std::uint8_t> data, std::int64_t workBudget)
{
    const Bytes file(data);
    const auto header = file.gafHeader();
    if (!header)
        return true;
    // Offsets past the end of the file are not there: take those that are.
    const std::int64_t room = std::int64_t(file.size() - pictures::format::kGafHeaderSize) / 4;
    const std::int64_t count = std::clamp<std::int64_t>(header->EntryCount, 0, room);

    std::unordered_set<std::string> names;
    for (const classGAFAnimation& a : Animations)
        names.insert(pictures::foldName(a.Name));

    pictures::LoadContext context;
    context.workLeft = workBudget;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t offset = *file.i32(std::int64_t(pictures::format::kGafHeaderSize) + 4 * i);
        const auto entry = file.entryHeader(offset);
        if (!entry)
            continue;
        // The entry loaded first wins; a later one of the same name is not decoded at all.
        const std::string key =
            pictures::foldName(TrimGafName(std::string_view(entry->Name.data(), entry->Name.size())));
        if (names.contains(key))
            continue;
        classGAFAnimation animation;
        animation.Load(file, offset, context);
        names.insert(key);
        Animations.push_back(std::move(animation));
    }
    return true;
}

const classGAFAnimation* classGAF::find(std::string_view name) const
{
    const std::string key = pictures::foldName(name);
    for (const classGAFAnimation& a : Animations)
        if (pictures::foldName(a.Name) == key)
            return &a;
    return nullptr;
}

} // namespace pictures
