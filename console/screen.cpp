// STUB: replaced by the screen implementation.
#include "console/screen.h"

namespace console {
const std::array<Rgb, 16> kPalette = {};
std::string FormatNumber(float) { return " 0"; }
Screen::Screen(Host& host) : host_(host) {}
void Screen::SetScreenMode() {}
void Screen::ClearScreen() {}
void Screen::SetCursor(int row, int column) { row_ = row; column_ = column; }
void Screen::SetColor(int colour) { colour_ = colour; }
void Screen::PrintText(std::string_view, bool) {}
void Screen::PrintNumber(float, bool) {}
void Screen::PrintTab(int) {}
void Screen::DrawLine(int, int, int, int, int) {}
void Screen::DrawBox(int, int, int, int, int) {}
void Screen::WriteBytes(std::string_view) {}
void Screen::NewLine() {}
void Screen::InvertCell(int, int, bool) {}
void Screen::ShowKeyLine(bool shown) { key_line_shown_ = shown; }
void Screen::Close() {}
}  // namespace console
