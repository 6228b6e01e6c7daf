// The views the file viewer brings itself: text, hex dump, BBC BASIC listing
// and free-space map.
#pragma once

namespace viewer {

// Registers the producers of kinds 0 (text), 1 (hex dump), 2 (BASIC) and 3
// (free-space map). Called at start-up before the view commands are wired.
void RegisterBuiltInProducers();

}  // namespace viewer
