#pragma once
// The directory block: the folder tree with each file's record.
#include <cstdint>
#include <string>
#include <vector>

namespace hpi::directory {

struct Item {
    std::string path; // "\" between components
    bool isFolder = false;
    std::uint32_t size = 0;
    std::uint32_t dataAt = 0;
    std::uint8_t method = 0;
};

// Walks the block held in `block`, whose first byte stands at file offset dirStart.
// Items come depth first, each folder before its contents. Returns an empty string, or
// the reason the block is refused.
std::string parse(const std::vector<std::uint8_t>& block, std::uint32_t dirStart, std::vector<Item>& items);

// A folder tree to write; children already in the order they are stored.
struct Node {
    std::string name;
    bool isFolder = false;
    std::vector<const Node*> children;
    std::size_t fileIndex = 0; // files: index into the caller's file list
};

// Serialises the tree under `root` for a block starting at file offset dirStart. For each
// file, in the order they appear, `fileRecordAt` gets the block index of its file record
// (data_at, size and method are filled in later with patchFileRecord).
std::vector<std::uint8_t> build(const Node& root, std::uint32_t dirStart, std::vector<std::size_t>& fileRecordAt);
void patchFileRecord(std::vector<std::uint8_t>& block, std::size_t at, std::uint32_t dataAt, std::uint32_t size,
                     std::uint8_t method);

} // namespace hpi::directory
