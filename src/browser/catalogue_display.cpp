/*
 * Passes the title text from Module1 to the host's current status object.
 */
#include "browser/catalogue_display.h"

#include "disc/host_services.h"
#include "disc/module1.h"

namespace browser {

void ShowWindowTitle() { host::Current().status->SetTitle(Module1::WindowTitle()); }

}  // namespace browser
