/*
 * Reads and writes an archive's directory block, where every offset is absolute in the file and
 * dirStart is the block's own file offset. parse walks the folder tree depth-first on an explicit
 * stack, checking offsets, name lengths, cycles and shared folder records. It lists each folder
 * before its contents, with a backslash-separated path. build lays out folder records, entry
 * arrays, names and zeroed file records, reporting where each file record sits so patchFileRecord
 * can fill it later.
 */
#include "Directory.h"

#include "Format.h"

#include <unordered_set>

namespace hpi::directory {

using format::inRange;
using format::readU32;

namespace {

// One open folder of the walk; next is the index of its next entry to read.
struct Frame {
    std::uint32_t record;    // offset of the folder record
    std::uint32_t entriesAt; // offset of its first entry record
    std::uint32_t count;
    std::uint32_t next = 0;
    std::size_t prefixLength; // length of the folder's path plus its "\" (0 at the root)
};

} // namespace

std::string parse(const std::vector<std::uint8_t>& block, std::uint32_t dirStart, std::vector<Item>& items)
{
    const std::uint64_t begin = dirStart;
    const std::uint64_t end = begin + block.size();
    const std::uint8_t* base = block.data();
    // Turns an absolute file offset into a pointer into block; every offset is checked with
    // inRange before use.
    auto at = [&](std::uint64_t offset) { return base + (offset - begin); };

    // Each entry of a sound tree has its own 9-byte record and each path is built from
    // names in the block: these bounds keep a hostile block from multiplying its size.
    const std::uint64_t maxEntries = block.size() / format::kEntryRecordSize;
    // For a 900-byte block, maxEntries is 100 and maxPathBytes is 57600 plus 1 MiB.
    const std::uint64_t maxPathBytes = 64 * std::uint64_t(block.size()) + (1u << 20);
    std::uint64_t pathBytes = 0;

    std::unordered_set<std::uint32_t> seen;   // folder records already walked
    std::unordered_set<std::uint32_t> onPath; // folder records of the folders now open
    std::vector<Frame> stack;
    std::string path;

    auto enter = [&](std::uint32_t record, std::size_t prefixLength) -> std::string {
        if (!inRange(record, format::kFolderRecordSize, begin, end))
            return "folder record at " + std::to_string(record) + " lies outside the directory";
        // onPath is tested first because every open folder is also in seen: a record reached from
        // inside itself is reported as a cycle, any other repeat as a shared record.
        if (onPath.count(record))
            return "folder '" + path.substr(0, prefixLength ? prefixLength - 1 : 0) + "' contains itself";
        if (!seen.insert(record).second)
            return "folder record at " + std::to_string(record) + " belongs to two folders";
        const std::uint32_t count = readU32(at(record));
        const std::uint32_t entriesAt = readU32(at(record) + 4);
        // count is capped before it is multiplied, and the product is taken in 64 bits, so a huge
        // count cannot wrap past the range check.
        if (count > maxEntries || !inRange(entriesAt, std::uint64_t(count) * format::kEntryRecordSize, begin, end))
            return "entries of folder record at " + std::to_string(record) + " lie outside the directory";
        onPath.insert(record);
        stack.push_back({record, entriesAt, count, 0, prefixLength});
        return {};
    };

    items.clear();
    if (std::string error = enter(dirStart, 0); !error.empty())
        return error;
    while (!stack.empty()) {
        // frame refers into stack, which enter may grow; next is advanced before enter is called,
        // and frame is not used after it.
        Frame& frame = stack.back();
        if (frame.next == frame.count) {
            onPath.erase(frame.record);
            stack.pop_back();
            continue;
        }
        const std::uint8_t* entry = at(frame.entriesAt + std::uint64_t(frame.next) * format::kEntryRecordSize);
        ++frame.next;
        if (items.size() >= maxEntries)
            return "directory lists more entries than it has room for";

        const std::uint32_t nameAt = readU32(entry);
        const std::uint32_t dataAt = readU32(entry + 4);
        const bool isFolder = entry[8] != 0;
        if (!inRange(nameAt, 1, begin, end))
            return "name at " + std::to_string(nameAt) + " lies outside the directory";
        const std::uint8_t* name = at(nameAt);
        const std::size_t room = std::size_t(end - nameAt);
        std::size_t length = 0;
        // The scan reads at most kMaxNameLength + 1 bytes and never past the block. Stopping at
        // room means no terminator was found; stopping past the limit means the name is too long.
        while (length < room && length <= format::kMaxNameLength && name[length] != 0)
            ++length;
        if (length == room)
            return "name at " + std::to_string(nameAt) + " runs past the directory";
        if (length > format::kMaxNameLength)
            return "name at " + std::to_string(nameAt) + " is longer than " + std::to_string(format::kMaxNameLength) +
                   " bytes";

        // Cutting the reused path back to the folder's prefix drops the previous sibling's name.
        path.resize(frame.prefixLength);
        path.append(reinterpret_cast<const char*>(name), length);
        if (path.size() > format::kMaxPathLength)
            return "path '" + path.substr(0, 64) + "...' is too long";
        pathBytes += path.size();
        if (pathBytes > maxPathBytes)
            return "directory paths are too long in total";

        Item item;
        item.path = path;
        item.isFolder = isFolder;
        if (!isFolder) {
            if (!inRange(dataAt, format::kFileRecordSize, begin, end))
                return "file record of '" + path + "' lies outside the directory";
            item.dataAt = readU32(at(dataAt));
            item.size = readU32(at(dataAt) + 4);
            item.method = at(dataAt)[8];
        }
        items.push_back(std::move(item));
        if (isFolder) {
            // The prefix counts the backslash added next, so the children cut path back to just
            // after it.
            const std::size_t prefix = path.size() + 1;
            path += '\\';
            if (std::string error = enter(dataAt, prefix); !error.empty())
                return error;
        }
    }
    return {};
}

namespace {

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { format::writeU32(b.data() + at, v); }

void emitFolder(const Node& folder, std::uint32_t dirStart, std::vector<std::uint8_t>& b,
                std::vector<std::size_t>& fileRecordAt)
{
    const std::size_t record = b.size();
    b.resize(record + format::kFolderRecordSize);
    const std::size_t entries = b.size();
    put32(b, record, std::uint32_t(folder.children.size()));
    put32(b, record + 4, std::uint32_t(dirStart + entries));
    b.resize(entries + folder.children.size() * format::kEntryRecordSize);
    for (std::size_t i = 0; i < folder.children.size(); ++i) {
        const Node& child = *folder.children[i];
        const std::size_t entry = entries + i * format::kEntryRecordSize;
        // The name offset is where the name is written next, and the data offset is the byte after
        // its terminator, where the child's folder record or file record begins.
        put32(b, entry, std::uint32_t(dirStart + b.size()));
        b.insert(b.end(), child.name.begin(), child.name.end());
        b.push_back(0);
        put32(b, entry + 4, std::uint32_t(dirStart + b.size()));
        b[entry + 8] = child.isFolder ? 1 : 0;
        if (child.isFolder) {
            emitFolder(child, dirStart, b, fileRecordAt);
        } else {
            // fileRecordAt is indexed by fileIndex and grows to fit; the record stays zero until
            // patchFileRecord fills it.
            if (fileRecordAt.size() <= child.fileIndex)
                fileRecordAt.resize(child.fileIndex + 1);
            fileRecordAt[child.fileIndex] = b.size();
            b.resize(b.size() + format::kFileRecordSize);
        }
    }
}

} // namespace

std::vector<std::uint8_t> build(const Node& root, std::uint32_t dirStart, std::vector<std::size_t>& fileRecordAt)
{
    std::vector<std::uint8_t> block;
    emitFolder(root, dirStart, block, fileRecordAt);
    return block;
}

void patchFileRecord(std::vector<std::uint8_t>& block, std::size_t at, std::uint32_t dataAt, std::uint32_t size,
                     std::uint8_t method)
{
    // Writes the same fields parse reads from a file record: data offset, size and the method byte
    // at +8.
    put32(block, at, dataAt);
    put32(block, at + 4, size);
    block[at + 8] = method;
}

} // namespace hpi::directory
