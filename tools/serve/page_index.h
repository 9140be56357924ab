// The page's start file (index.html), built into the server for a page folder without one.
#pragma once

#include <string_view>

namespace serve {

std::string_view PageIndex();

}  // namespace serve
