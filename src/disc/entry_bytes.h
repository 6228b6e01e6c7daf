// The bytes of a catalogue entry, read through the disc image object.
//
// Views, export, listings and transfers read a file's bytes through this one
// function. A length or start sector from a corrupt catalogue never reads
// outside the disc: the bytes that lie past the disc's end are left out, so the
// result may be shorter than `length`.
#pragma once

#include <cstdint>
#include <vector>

namespace disc {

// Bytes of the object that starts at `startSector` and is `length` bytes long,
// clipped to the current disc (the larger of the map's total and the sectors
// the image holds, never past what the image kind addresses). Empty when there
// is no disc or nothing of the object lies on it.
std::vector<std::uint8_t> ReadEntryBytes(std::int64_t startSector, std::int64_t length);

}  // namespace disc
