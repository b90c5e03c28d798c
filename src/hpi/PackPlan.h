#pragma once
// What pack writes: the tree the writer collected, and the plan made from it before any
// data is written (every file in the order its data goes out, and the directory block
// whose file records are filled in as it does).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hpi {

class Reader;

namespace pack {

// The largest archive the format's 32-bit offsets can address.
inline constexpr std::uint64_t kMaxArchiveSize = 0xFFFFFFFFu;

struct Node {
    std::string name;
    bool isFolder = true;
    // A file comes from one of: a disk file, bytes given in memory, or the stored data of an
    // entry of an open archive.
    std::string diskPath;
    std::uint64_t sizeHint = 0; // when added; the file is read again when packing
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    const Reader* copyFrom = nullptr;
    std::size_t copyItem = 0;
    // By foldCase(name), the stored order; a name equal to an earlier one without regard to
    // case (kept as an archive stored it) adds a NUL and its number to that key.
    std::map<std::string, std::unique_ptr<Node>> children;
};

struct PlannedFile {
    std::string entry;
    const Node* node = nullptr;
    std::size_t recordAt = 0; // of its file record in the directory block
};

struct Plan {
    std::vector<PlannedFile> files;  // in the order their data is written
    std::vector<std::uint8_t> block; // the directory, right after the header
    std::uint64_t dirEnd = 0;        // where the files' data starts
};

// Lays out the directory of the tree under root, which holds fileCount files.
Plan planArchive(const Node& root, std::size_t fileCount);

} // namespace pack
} // namespace hpi
