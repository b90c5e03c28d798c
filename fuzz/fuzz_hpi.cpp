/*
 * Hands each fuzzer input to exerciseArchive, discards its count and returns zero.
 */
#include "ExerciseArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::exerciseArchive(data, size);
    return 0;
}
