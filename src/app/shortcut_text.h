// Menu shortcut texts ("Cmd+Option+D") in the form a Linux desktop uses.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Cmd becomes Ctrl and Option becomes Alt; Shift and the key stay. The result
// reads "Ctrl+Alt+D", the portable text of a key sequence; "" stays "".
std::string PortableShortcut(std::string_view shortcut);

}  // namespace app
