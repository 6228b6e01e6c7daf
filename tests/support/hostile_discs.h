// Discs whose catalogues are damaged on purpose, shared by tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A 640K disc (logical sector order) whose directories loop and fan out: every
// directory lists its child 47 times, ten levels down, the deepest lists the
// root again, and the root's last entry points far past the disc. A guarded
// tree shows it as 1 + 47 x 11 rows.
std::vector<std::uint8_t> LoopingFanOutDisc();

}  // namespace testsupport
