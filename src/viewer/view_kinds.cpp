/*
 * Maps each view kind to its producer in one process-wide table.
 */
#include "viewer/view_kinds.h"

#include <map>
#include <utility>

namespace viewer {
namespace {
std::map<int, Producer>& Producers() {
    static std::map<int, Producer> producers;
    return producers;
}
}  // namespace

void RegisterProducer(int kind, Producer producer) {
    if (producer)
        Producers()[kind] = std::move(producer);
    else
        Producers().erase(kind);
}

// The pointer leads into the map and dangles once that kind is erased or the table reset.
const Producer* ProducerFor(int kind) {
    auto it = Producers().find(kind);
    return it == Producers().end() ? nullptr : &it->second;
}

void ResetProducers() { Producers().clear(); }

}  // namespace viewer
