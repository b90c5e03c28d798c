#pragma once
// Copying an entry's stored data from an open archive into the one pack writes, as it
// stands and checked as a reader checks it, never decompressed.
#include "PackOutput.h"
#include "ReaderImpl.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hpi::pack {

enum class Copied { Yes, Unusable, WriteFailed };

// Copies the stored data of item `i` of `src` to `out` as it stands: the raw bytes of a
// stored file, or the chunk table and the chunks of a compressed one (decrypted from the
// source's key, scrambled as they were), never decompressed. What is copied is checked as a
// reader checks it (inside the file, sizes adding up, chunk headers, checksums); when
// something does not hold or cannot be read, `out` is rewound and Unusable returned with
// the reason.
class Copier {
public:
    std::string reason;

    Copied copy(ReaderAccess::Impl& src, std::size_t i, Output& out);

private:
    Copied unusable(std::string why);
    Copied copyStored(ReaderAccess::Impl& src, const directory::Item& item, std::uint64_t fileSize, Output& out);
    Copied copyChunks(ReaderAccess::Impl& src, std::size_t i, Output& out);
    // Streams [at, at + length) of the source, decrypted, to `out`; adds the checksum of
    // the bytes to *sum when asked.
    Copied pass(ReaderAccess::Impl& src, std::uint64_t at, std::uint64_t length, Output& out, std::uint32_t* sum);

    std::vector<std::uint8_t> m_piece;
};

} // namespace hpi::pack
