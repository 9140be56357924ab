// STUB: replaced by the generated glyph table.
#include "console/font.h"
namespace console {
const std::uint8_t kFont[256][16] = {};
}
