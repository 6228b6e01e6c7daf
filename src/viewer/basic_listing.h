// The BBC BASIC listing (view kind 2): a tokenised program listed one line per
// program line, its line number right-aligned in five characters, every
// keyword token spelled out and every line-number token turned back into its
// number.
#pragma once

#include <array>
#include <string_view>

#include "viewer/view_sink.h"

namespace viewer {

// The keyword of each token &80 to &FF, at index token - &80; &8D and &CE have
// none (empty).
const std::array<std::string_view, 128>& BasicKeywords();

// Lists the subject's bytes as a program, or writes "This does not appear to be
// a BASIC program" when its first byte is not CR. Bytes past the file's end
// that the listing looks at come from the subject's trailing bytes (0 past the
// disc), as the disc holds them.
void ShowBasic(const ViewSubject& subject, ViewSink& sink);

}  // namespace viewer
