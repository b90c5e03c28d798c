// Feeds arbitrary bytes to the GAF reader and checks what it keeps.
#include "pictures/Gaf.h"

#include <cstdint>
#include <cstdlib>

using namespace pictures;

namespace {

// A smaller budget than the program's keeps the runs fast; it still lets frames of the
// largest width through and still runs out, so every limit is reached.
constexpr std::int64_t kBudget = std::int64_t(1) << 20;

std::int64_t checkFrame(const classGAFFrame& frame, int depth)
{
    // A kept frame has sides in range and exactly one pixel per position.
    if (frame.Width() <= 0 || frame.Height() <= 0 || frame.Width() > pictures::kMaxFrameSide ||
        frame.Height() > pictures::kMaxFrameSide ||
        frame.Pixels.size() != std::size_t(frame.Width()) * std::size_t(frame.Height()) ||
        depth > pictures::kMaxSubframeDepth)
        std::abort();
    // The first and last pixel: the sanitizers see a buffer that is shorter than it claims.
    std::int64_t sum = frame.Pixels.front() + frame.Pixels.back();
    for (const classGAFFrame& sub : frame.Subframes)
        sum += checkFrame(sub, depth + 1);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    classGAF reader;
    reader.LoadBytes({data, size}, kBudget);
    std::int64_t pixels = 0;
    for (const classGAFAnimation& a : reader.Animations) {
        if (a.Frames.size() > 2 || a.Name.size() > pictures::format::kNameSize)
            std::abort();
        if (reader.find(a.Name) != &a)
            std::abort(); // names must be unique without regard to case
        for (const classGAFFrame& f : a.Frames)
            pixels += checkFrame(f, 0);
    }
    // Loading the same bytes again adds nothing: every name is already there.
    const std::size_t before = reader.Animations.size();
    reader.LoadBytes({data, size}, kBudget);
    if (reader.Animations.size() != before)
        std::abort();
    return pixels == -1 ? 1 : 0;
}
