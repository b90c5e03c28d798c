#pragma once
// The file pack writes: a new temporary file beside the archive, renamed over it only once
// it is whole and on disk, so that a failure or a crash at any point leaves the old archive
// as it was. Removed, unless kept, when this goes.
#include "hpi.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hpi::pack {

class PackFile {
public:
    explicit PackFile(const std::string& outputPath);
    ~PackFile();
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;

    // Makes the temporary file, never wider than the archive's final mode while it is
    // written.
    Result create();
    int fd() const { return m_fd; }
    // Puts the header and the directory `block` (encrypted here) before the data written
    // already, gives the file the mode of the archive it replaces, flushes it to disk and
    // closes it.
    Result finish(std::vector<std::uint8_t>& block, std::uint32_t dirEnd, std::uint8_t key, std::uint8_t mask);
    // Leaves the finished file under its temporary name; returns that path.
    std::string keepAside();
    // Renames the finished file over the archive and flushes the folder.
    Result placeOver();

private:
    Result fail(Status status, std::string reason) const;

    std::string m_outputPath;
    std::string m_folder;
    bool m_replacing = false;
    mode_t m_oldMode = 0;
    int m_fd = -1;
    std::string m_path;
    bool m_keep = false;
};

} // namespace hpi::pack
