/*
 * Ties four view kinds to the functions that produce them, so that a lookup by kind finds each.
 */
#include "viewer/builtin_views.h"

#include "viewer/basic_listing.h"
#include "viewer/text_views.h"
#include "viewer/view_kinds.h"

namespace viewer {

void RegisterBuiltInProducers() {
    RegisterProducer(kViewText, ShowText);
    RegisterProducer(kViewHex, ShowHex);
    RegisterProducer(kViewBasic, ShowBasic);
    RegisterProducer(kViewFreeSpaceMap, ShowMap);
}

}  // namespace viewer
