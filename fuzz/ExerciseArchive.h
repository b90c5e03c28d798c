#pragma once
// Opens an archive held in memory, walks it and extracts every file. Shared by the fuzz
// target and the test that replays its corpus, so both run the same path.
#include "hpi/hpi.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzzing {

// Returns the number of files extracted without error.
inline std::size_t exerciseArchive(const std::uint8_t* data, std::size_t size)
{
    hpi::Reader reader;
    if (!reader.openBytes(std::span(data, size), "fuzz"))
        return 0;
    // Many entries may share one large chunk run; cap the work of one input.
    constexpr std::uint64_t kBudget = 256u << 20;
    std::uint64_t spent = 0;
    std::size_t good = 0;
    std::vector<std::uint8_t> out;
    for (const hpi::Entry& entry : reader.entries()) {
        if (entry.isFolder)
            continue;
        if (spent > kBudget)
            break;
        spent += entry.size;
        const hpi::Result result = reader.extract(entry.path, out);
        if (result) {
            // Of names equal but for case the first wins; that one's size must show.
            if (out.size() != reader.entries()[std::size_t(reader.find(entry.path))].size)
                __builtin_trap();
            ++good;
        } else {
            (void)result.message();
        }
    }
    (void)reader.find("no\\such\\entry");
    return good;
}

} // namespace fuzzing
