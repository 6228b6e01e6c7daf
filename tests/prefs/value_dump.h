// A canonical text of a typed value, for comparing values in tests and showing
// them when a comparison fails. Containers show their contents; a container met
// again inside itself shows as "<again>".
#pragma once

#include <string>

#include "prefs/typed_value.h"

std::string Dump(const typed::Value& value);
std::string Dump(const typed::Dictionary& dict);
