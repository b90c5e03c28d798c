/*
 * Turns the collected tree into the directory's node tree, numbering files depth-first in the
 * children's key order. It then has directory::build lay out the directory block at kHeaderSize
 * and report where each file's record sits. The plan's file order is the order the data is
 * written, and recordAt lets each record be filled in as it is.
 */
#include "PackPlan.h"

#include "Directory.h"
#include "Format.h"

namespace hpi::pack {

namespace {

// The directory's form of the tree, each file numbered in the order it is met.
class TreeConverter {
public:
    explicit TreeConverter(std::vector<PlannedFile>& files)
        : m_files(files)
    {
    }

    const directory::Node* convert(const Node& from, const std::string& prefix)
    {
        m_nodes.push_back(std::make_unique<directory::Node>());
        directory::Node* to = m_nodes.back().get();
        to->name = from.name;
        to->isFolder = from.isFolder;
        if (!from.isFolder) {
            to->fileIndex = m_files.size();
            m_files.push_back({prefix + from.name, &from, 0});
            return to;
        }
        // The root's empty name adds no prefix, and each folder adds "name\\", so an entry reads
        // "a\\b.txt".
        const std::string inner = from.name.empty() ? prefix : prefix + from.name + "\\";
        for (const auto& [key, child] : from.children)
            to->children.push_back(convert(*child, inner));
        return to;
    }

private:
    std::vector<PlannedFile>& m_files;
    std::vector<std::unique_ptr<directory::Node>> m_nodes;
};

} // namespace

Plan planArchive(const Node& root, std::size_t fileCount)
{
    Plan plan;
    plan.files.reserve(fileCount);
    TreeConverter converter(plan.files);
    const directory::Node* tree = converter.convert(root, {});
    std::vector<std::size_t> recordAt;
    plan.block = directory::build(*tree, format::kHeaderSize, recordAt);
    // recordAt is indexed by the same file numbers that convert gave out.
    for (std::size_t i = 0; i < plan.files.size(); ++i)
        plan.files[i].recordAt = recordAt[i];
    plan.dirEnd = format::kHeaderSize + plan.block.size();
    return plan;
}

} // namespace hpi::pack
