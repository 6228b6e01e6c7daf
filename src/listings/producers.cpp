/*
 * Connects the view kinds to the listing functions through four small adapters, which take the
 * start sector from the view's subject and pass the sink on. Row and tree kinds share an adapter,
 * because the subject already says which directory is meant.
 */
#include "listings/producers.h"

#include "disc/catalogue_readers.h"
#include "listings/catalogue_listing.h"
#include "viewer/view_kinds.h"

namespace listings {

void RegisterProducers() {
    using viewer::ViewSink;
    using viewer::ViewSubject;
    // The adapters capture nothing, so they stay valid after this function returns.
    const auto cat = [](const ViewSubject& s, ViewSink& sink) { ShowCat(s.startSector, sink); };
    const auto ex = [](const ViewSubject& s, ViewSink& sink) { ShowEX(s.startSector, sink); };
    // The recursive listings name the starting directory by its own name field.
    const auto catAll = [](const ViewSubject& s, ViewSink& sink) {
        // The name is read when the view is produced, so it comes from the disc loaded at that
        // moment.
        ShowCatAll(s.startSector, Module2::GetDirName(s.startSector), sink);
    };
    const auto exAll = [](const ViewSubject& s, ViewSink& sink) {
        ShowExAll(s.startSector, Module2::GetDirName(s.startSector), sink);
    };
    viewer::RegisterProducer(viewer::kViewCatOfRow, cat);
    viewer::RegisterProducer(viewer::kViewCatOfTree, cat);
    viewer::RegisterProducer(viewer::kViewExOfRow, ex);
    viewer::RegisterProducer(viewer::kViewExOfTree, ex);
    viewer::RegisterProducer(viewer::kViewCatAllOfRow, catAll);
    viewer::RegisterProducer(viewer::kViewCatAllOfTree, catAll);
    viewer::RegisterProducer(viewer::kViewExAllOfRow, exAll);
    viewer::RegisterProducer(viewer::kViewExAllOfTree, exAll);
}

}  // namespace listings
