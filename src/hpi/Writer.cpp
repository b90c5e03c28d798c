/*
 * Collects the entries of an archive to be written into a tree of Nodes, keyed in each folder by
 * the case-folded name, and then packs that tree into a file. Folders, files on disk, byte buffers
 * and entries of open Readers are added by path, and a later file at the same path replaces the
 * earlier one's contents. addAsStored instead rebuilds a source's own tree in its order and keeps
 * names that differ only in case apart. pack plans the archive from the tree, writes the file
 * data, then the directory, and finally moves the result in place or leaves it aside.
 */
#include "hpi.h"

#include "Crypt.h"
#include "ErrnoText.h"
#include "Format.h"
#include "PackData.h"
#include "PackFile.h"
#include "PackPlan.h"
#include "PackPool.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace hpi {

namespace {

using pack::Node;

// Only one leading backslash is dropped; a second one stays in the path and is left to
// checkEntryPath.
std::string_view withoutLeadingSeparator(std::string_view path)
{
    if (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    return path;
}

} // namespace

struct Writer::Impl {
    Node root;

    // Finds or adds the folders of `path`; nullptr and a reason if one of them is a file.
    Node* folderFor(std::string_view path, std::string& reason)
    {
        Node* node = &root;
        std::size_t start = 0;
        // An empty path gives the root. For a path A\B the first pass takes A (stop 1, start
        // becomes 2) and the second takes B (stop 3); start is then 4, past the size, and the loop
        // ends.
        while (start <= path.size() && !path.empty()) {
            const std::size_t stop = std::min(path.find('\\', start), path.size());
            const std::string_view part = path.substr(start, stop - start);
            // Lookup is by the folded name, so a\b and A\B reach the same folder, which keeps the
            // spelling it was first added with.
            auto [it, added] = node->children.try_emplace(foldCase(part));
            if (added) {
                it->second = std::make_unique<Node>();
                it->second->name = std::string(part);
            } else if (!it->second->isFolder) {
                reason = '\'' + std::string(path.substr(0, stop)) + "' is a file";
                return nullptr;
            }
            node = it->second.get();
            start = stop + 1;
        }
        return node;
    }

    // Counts file nodes only; a file added again at the same path is counted once.
    std::size_t fileCount = 0;

    // The folders of the entry last added as stored, by depth; an entry of the same source
    // goes into the folder of its depth, which holds the entries after it in depth-first
    // order.
    const Reader* storedSource = nullptr;
    std::vector<Node*> storedChain;
    // The number of twins made so far over all folders, which keeps each twin's key unique.
    std::uint64_t twins = 0;

    // The file node for entryPath, added or found (its contents are then replaced).
    Result fileNode(std::string_view& entryPath, Node*& node);
    // A new node for entry `index` of source, where source holds it.
    Result storedNode(const Reader& source, std::size_t index, Node*& node);
    // A new child of folder, also where a name equal to it without regard to case is there.
    Node* addChild(Node& folder, std::string_view name, bool isFolder);
    // With aside, the packed file is left beside outputPath under its temporary name.
    Result pack(const std::string& outputPath, Method method, const PackOptions& options, std::string* aside);
};

namespace {

Result checkEntryPath(std::string_view path)
{
    if (!isSafeEntryPath(path))
        return {Status::BadName, {}, std::string(path), "name cannot be stored"};
    std::size_t start = 0;
    for (;;) {
        // Every part between backslashes, the last one included, is held to the name limit; the
        // whole path is then held to the path limit.
        const std::size_t stop = std::min(path.find('\\', start), path.size());
        if (stop - start > format::kMaxNameLength)
            return {Status::BadName, {}, std::string(path), "name is longer than 255 bytes"};
        if (stop == path.size())
            break;
        start = stop + 1;
    }
    if (path.size() > format::kMaxPathLength)
        return {Status::BadName, {}, std::string(path), "path is too long"};
    return {};
}

} // namespace

Writer::Writer()
    : m(std::make_unique<Impl>())
{
}
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Result Writer::addFolder(std::string_view entryPath)
{
    entryPath = withoutLeadingSeparator(entryPath);
    if (Result result = checkEntryPath(entryPath); !result)
        return result;
    std::string reason;
    if (!m->folderFor(entryPath, reason))
        return {Status::BadName, {}, std::string(entryPath), reason};
    return {};
}

Result Writer::Impl::fileNode(std::string_view& entryPath, Node*& node)
{
    // entryPath is taken by reference, so the caller's path loses its leading separator too.
    entryPath = withoutLeadingSeparator(entryPath);
    if (Result result = checkEntryPath(entryPath); !result)
        return result;
    const std::size_t cut = entryPath.rfind('\\');
    const std::string_view parent = cut == std::string_view::npos ? std::string_view() : entryPath.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? entryPath : entryPath.substr(cut + 1);
    std::string reason;
    Node* folder = folderFor(parent, reason);
    if (!folder)
        return {Status::BadName, {}, std::string(entryPath), reason};
    // A file at an existing path reuses its node, and fileCount grows only for a new one.
    auto [it, added] = folder->children.try_emplace(foldCase(name));
    if (added) {
        it->second = std::make_unique<Node>();
        it->second->name = std::string(name);
        it->second->isFolder = false;
        ++fileCount;
    } else if (it->second->isFolder) {
        return {Status::BadName, {}, std::string(entryPath), "a folder of that name exists"};
    }
    node = it->second.get();
    // Every kind of contents is cleared, so the caller sets just the one it adds and the last add
    // for a path is the one packed.
    node->diskPath.clear();
    node->sizeHint = 0;
    node->bytes.reset();
    node->copyFrom = nullptr;
    return {};
}

Result Writer::addFile(std::string_view entryPath, const std::string& diskPath)
{
    const std::string shown(withoutLeadingSeparator(entryPath));
    struct stat st {};
    // The disk file is checked before the tree changes, so a file that cannot be read adds
    // nothing; its size now is kept only as a hint.
    if (::stat(diskPath.c_str(), &st) != 0)
        return {Status::IoError, {}, shown, errnoText("cannot read " + diskPath, errno)};
    if (!S_ISREG(st.st_mode))
        return {Status::IoError, {}, shown, "cannot read " + diskPath + ": not a regular file"};
    Node* node = nullptr;
    if (Result result = m->fileNode(entryPath, node); !result)
        return result;
    node->diskPath = diskPath;
    node->sizeHint = std::uint64_t(st.st_size);
    return {};
}

Result Writer::addBytes(std::string_view entryPath, std::span<const std::uint8_t> bytes)
{
    // Too large a buffer is refused before any node is made.
    if (bytes.size() > pack::kMaxArchiveSize)
        return {Status::TooLarge, {}, std::string(withoutLeadingSeparator(entryPath)), "is larger than 4 GiB"};
    Node* node = nullptr;
    if (Result result = m->fileNode(entryPath, node); !result)
        return result;
    // The bytes are copied into a shared buffer, so the caller's span need not outlive this call.
    node->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    node->sizeHint = bytes.size();
    return {};
}

Result Writer::addCopy(std::string_view entryPath, const Reader& source, std::size_t sourceIndex)
{
    if (!source.isOpen())
        return {Status::InvalidArgument, {}, {}, "no archive is open"};
    if (sourceIndex >= source.entries().size())
        return {Status::NotFound, {}, {}, "no such entry"};
    const Entry& entry = source.entries()[sourceIndex];
    if (entry.isFolder)
        return {Status::InvalidArgument, {}, entry.path, "is a folder"};
    Node* node = nullptr;
    if (Result result = m->fileNode(entryPath, node); !result)
        return result;
    // Only the Reader's address and the entry's index are kept, not the entry's data.
    node->copyFrom = &source;
    node->copyItem = sourceIndex;
    node->sizeHint = entry.size;
    return {};
}

Node* Writer::Impl::addChild(Node& folder, std::string_view name, bool isFolder)
{
    std::string key = foldCase(name);
    // With one twin already made elsewhere, adding README beside readme gives the key readme, a
    // zero byte, then 00000000000000000002. The field is 20 digits because the largest
    // std::uint64_t has 20, so 20 - count.size() never goes below zero.
    if (folder.children.count(key)) {
        // A twin sorts right after the first of its name (no name holds a control byte),
        // twins in the order they came.
        std::string count = std::to_string(++twins);
        key += '\0';
        key += std::string(20 - count.size(), '0') + count;
    }
    std::unique_ptr<Node>& slot = folder.children[key];
    slot = std::make_unique<Node>();
    slot->name = std::string(name);
    slot->isFolder = isFolder;
    return slot.get();
}

Result Writer::Impl::storedNode(const Reader& source, std::size_t index, Node*& node)
{
    if (!source.isOpen())
        return {Status::InvalidArgument, {}, {}, "no archive is open"};
    if (index >= source.entries().size())
        return {Status::NotFound, {}, {}, "no such entry"};
    const Entry& entry = source.entries()[index];
    if (Result result = checkEntryPath(entry.path); !result)
        return result;
    // A new source starts a new chain, since the chain's folders belong to the walk of the
    // previous source.
    if (storedSource != &source) {
        storedSource = &source;
        storedChain.clear();
    }
    std::vector<std::string_view> parts;
    const std::string_view path = entry.path;
    for (std::size_t start = 0;;) {
        const std::size_t stop = std::min(path.find('\\', start), path.size());
        parts.push_back(path.substr(start, stop - start));
        if (stop == path.size())
            break;
        start = stop + 1;
    }
    const std::size_t depth = parts.size() - 1;
    // The entry's parents must be the last folders added from this source at each depth, their
    // names equal byte for byte. After A, A\B and A\B\y, an entry C has depth 0 and goes into the
    // root, leaving the chain as [C]; A\z after it fails because chain[0] is C.
    bool inOrder = depth <= storedChain.size();
    for (std::size_t k = 0; inOrder && k < depth; ++k)
        inOrder = storedChain[k]->name == parts[k];
    if (!inOrder)
        return {Status::InvalidArgument, {}, entry.path, "its folder was not added before it"};
    Node& folder = depth == 0 ? root : *storedChain[depth - 1];
    // Folders deeper than this entry are dropped, so later entries cannot go back into them.
    storedChain.resize(depth);
    node = addChild(folder, parts.back(), entry.isFolder);
    if (entry.isFolder)
        storedChain.push_back(node);
    else
        ++fileCount;
    return {};
}

Result Writer::addAsStored(const Reader& source, std::size_t sourceIndex)
{
    Node* node = nullptr;
    if (Result result = m->storedNode(source, sourceIndex, node); !result)
        return result;
    if (!node->isFolder) {
        node->copyFrom = &source;
        node->copyItem = sourceIndex;
        node->sizeHint = source.entries()[sourceIndex].size;
    }
    return {};
}

Result Writer::addAsStored(const Reader& source, std::size_t sourceIndex, std::span<const std::uint8_t> bytes)
{
    // These checks run only for an open source and a valid index; otherwise storedNode reports the
    // error, so a failed call adds nothing either way.
    if (source.isOpen() && sourceIndex < source.entries().size()) {
        const Entry& entry = source.entries()[sourceIndex];
        if (entry.isFolder)
            return {Status::InvalidArgument, {}, entry.path, "is a folder"};
        if (bytes.size() > pack::kMaxArchiveSize)
            return {Status::TooLarge, {}, entry.path, "is larger than 4 GiB"};
    }
    Node* node = nullptr;
    if (Result result = m->storedNode(source, sourceIndex, node); !result)
        return result;
    // The node storedNode made is new; these bytes become its contents instead of a copy from the
    // source.
    node->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    node->sizeHint = bytes.size();
    return {};
}

Result Writer::pack(const std::string& outputPath, Method method, const PackOptions& options)
{
    // Running out of memory and failing to start a worker thread come back as an IoError result
    // instead of an exception.
    try {
        return m->pack(outputPath, method, options, nullptr);
    } catch (const std::bad_alloc&) {
        return {Status::IoError, outputPath, {}, "out of memory"};
    } catch (const std::system_error& e) {
        return {Status::IoError, outputPath, {}, std::string("cannot start a thread: ") + e.what()};
    }
}

Result Writer::packAside(const std::string& outputPath, Method method, std::string& packedPath,
                         const PackOptions& options)
{
    // Cleared first, so it stays empty when packing fails.
    packedPath.clear();
    try {
        return m->pack(outputPath, method, options, &packedPath);
    } catch (const std::bad_alloc&) {
        return {Status::IoError, outputPath, {}, "out of memory"};
    } catch (const std::system_error& e) {
        return {Status::IoError, outputPath, {}, std::string("cannot start a thread: ") + e.what()};
    }
}

// Collects the tree into a plan, writes the archive aside, then puts it in place.
Result Writer::Impl::pack(const std::string& outputPath, Method method, const PackOptions& options, std::string* aside)
{
    auto fail = [&](Status status, std::string reason) { return Result{status, outputPath, {}, std::move(reason)}; };
    if (method != Method::Stored && method != Method::Lz77 && method != Method::Zlib)
        return fail(Status::InvalidArgument, "unknown compression method");

    pack::Plan plan = pack::planArchive(root, fileCount);
    // Checked before the file is created, so a tree too large creates nothing; this check also
    // comes before dirEnd is narrowed to 32 bits for file.finish.
    if (plan.dirEnd > pack::kMaxArchiveSize)
        return fail(Status::InvalidArgument, "directory is larger than 4 GiB");

    pack::PackFile file(outputPath);
    if (Result result = file.create(); !result)
        return result;
    // One mask, made from the test key, is used both for the file data and for the directory.
    const std::uint8_t mask = crypt::keyMask(options.testKey);
    {
        // The DataWriter lives only in this block, so it is destroyed before file.finish writes
        // the directory; an error from add or finish returns at once.
        pack::DataWriter data(outputPath, plan, method, options.testScramble, pack::workerCount(options.threads),
                              file.fd(), mask);
        for (std::size_t i = 0; i < plan.files.size(); ++i)
            if (Result result = data.add(i); !result)
                return result;
        if (Result result = data.finish(); !result)
            return result;
    }
    if (Result result = file.finish(plan.block, std::uint32_t(plan.dirEnd), options.testKey, mask); !result)
        return result;
    // With aside, the packed file is not moved over outputPath, and its temporary path is handed
    // back instead.
    if (aside) {
        *aside = file.keepAside();
        return {};
    }
    return file.placeOver();
}

} // namespace hpi
