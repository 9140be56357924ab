// STUB: replaced by text joining and number values.
#include "console/text.h"
namespace console {
std::string JoinTexts(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }
double NumberValue(std::string_view) { return 0; }
}  // namespace console
