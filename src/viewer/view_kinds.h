// The view kinds of the file view window and the producer of each.
//
// A view request names its kind (the window's Tag); the window calls the
// producer registered for that kind. Subsystems register their producers once
// at start-up; a kind without a producer shows nothing, and the menu items of
// such a kind stay disabled.
#pragma once

#include "viewer/view_sink.h"

namespace viewer {

// The window's Tag values.
enum ViewKind : int {
    kViewText = 0,
    kViewHex = 1,
    kViewBasic = 2,
    kViewFreeSpaceMap = 3,
    kViewCatOfRow = 4,
    kViewCatAllOfRow = 5,
    kViewExOfRow = 6,
    kViewExAllOfRow = 7,
    kViewCatOfTree = 8,
    kViewCatAllOfTree = 9,
    kViewExOfTree = 10,
    kViewExAllOfTree = 11,
    kViewDisassembly = 12,
    kViewNothing = 13,
    kViewWordWise = 14,
};

// Registers (or replaces) the producer of a kind.
void RegisterProducer(int kind, Producer producer);
// The producer of a kind, or null when none is registered.
const Producer* ProducerFor(int kind);
// Forgets every producer (tests).
void ResetProducers();

}  // namespace viewer
