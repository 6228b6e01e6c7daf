// The journal program's mutator: libFuzzer's own mutations, then the mends of
// MendJournal, without which nearly every mutated journal fails its checksum
// and is set aside before its records are read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_entries.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    const std::size_t mutated = LLVMFuzzerMutate(data, size, maxSize);
    fuzz::MendJournal(std::span<std::uint8_t>(data, mutated), seed);
    return mutated;
}
