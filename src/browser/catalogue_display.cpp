#include "browser/catalogue_display.h"

#include "disc/host_services.h"
#include "disc/module1.h"

namespace browser {

std::string WindowTitle() { return "Sectrove - " + Module1::gsRoot + (Module1::gDirty ? "*" : ""); }

void ShowWindowTitle() { host::Current().status->SetTitle(WindowTitle()); }

}  // namespace browser
