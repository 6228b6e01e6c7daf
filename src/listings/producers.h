// Registers the catalogue listings with the file view window, one producer per
// view kind: *CAT, *CATALL, *EX and *EXALL of the directory in the selected
// row (kinds 4 to 7) or of the directory the file list shows (kinds 8 to 11).
#pragma once

namespace listings {

void RegisterProducers();

}  // namespace listings
