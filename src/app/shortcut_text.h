// Menu shortcut texts ("Cmd+Option+D") in the form a Linux desktop uses, and
// the access keys (Alt+letter) of the menu titles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Cmd becomes Ctrl and Option becomes Alt; Shift and the key stay. The result
// reads "Ctrl+Alt+D", the portable text of a key sequence; "" stays "".
std::string PortableShortcut(std::string_view shortcut);

// The titles of a menu bar, each with an access key marked by "&" before its
// letter, no two alike (letters compared ignoring case). A title that marks its
// own key ("&File") keeps it. Otherwise the first letter of the title is taken
// when free, then the first free letter starting a later word, then any free
// letter or digit; a title with none free stays unmarked. "&&" is a plain "&".
std::vector<std::string> TitlesWithAccessKeys(const std::vector<std::string>& titles);

}  // namespace app
