// Replays the fuzz corpus (seeds and every input that once found a fault) through the
// same open, walk and extract path the fuzz target runs.
#include "../../fuzz/ExerciseArchive.h"
#include "support/ArchiveBytes.h"

#include <gtest/gtest.h>

namespace {

TEST(FuzzCorpus, EveryInputOpensOrFailsCleanly)
{
    const std::filesystem::path folder = std::filesystem::path(VRNH_TEST_DATA) / "hpi" / "corpus";
    std::size_t inputs = 0, extracted = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const hpitest::Bytes bytes = hpitest::readBytes(file.path());
        extracted += fuzzing::exerciseArchive(bytes.data(), bytes.size());
        hpi::Reader reader; // and through a mapped file
        if (reader.open(file.path().string())) {
            std::vector<std::uint8_t> out;
            for (const hpi::Entry& e : reader.entries())
                if (!e.isFolder)
                    (void)reader.extract(e.path, out);
        }
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
    EXPECT_GT(extracted, 0u) << "the seeds should hold good archives";
}

} // namespace
