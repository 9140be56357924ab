// The screen model: 640 x 480 colour numbers under an 80 x 30 grid of 8 x 16 cells, with what
// each cell holds kept beside the pixels; the text cursor with its pending wrap, the current
// colour, text output with the fit rule, line ends and scrolling of rows 1-29, numbers, tabs,
// lines and boxes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/host.h"

namespace console {

class PrinterCopy;

inline constexpr int kViewRows = 29;  // the text view, rows 1-29; row 30 never scrolls
inline constexpr int kPendingWrap = 81;

struct Rgb {
  std::uint8_t r, g, b;
};
extern const std::array<Rgb, 16> kPalette;

// The text of a single-precision number: sign (blank or "-"), then 7 significant digits at most
// in fixed or exponent form.
std::string FormatNumber(float value);

// The fit rule of PrintText: whether a text of `length` bytes written from `column` ends on that
// row. One that does not starts at column 1 of the next row.
bool FitsOnRow(int column, std::size_t length);

class Screen {
 public:
  explicit Screen(Host& host);

  // The console's bell (byte 7): waits for the tones and sounds. Wired by the Console.
  void SetBell(std::function<void()> bell) { bell_ = std::move(bell); }
  // The printer copy that every character and line end of the text output also goes to.
  void SetPrinterCopy(PrinterCopy* copy) { printer_copy_ = copy; }
  PrinterCopy* GetPrinterCopy() const { return printer_copy_; }

  void SetScreenMode();
  void ClearScreen();
  void SetCursor(int row, int column);
  void SetColor(int colour);
  void PrintText(std::string_view text, bool end_line);
  void PrintNumber(float value, bool end_line);
  void PrintTab(int column);
  void DrawLine(int x1, int y1, int x2, int y2, int colour);
  void DrawBox(int x1, int y1, int x2, int y2, int colour);

  // Lower-level text output for the line editor and the report: bytes written one by one at the
  // cursor (control codes act), with no fit rule.
  void WriteBytes(std::string_view bytes);
  void NewLine();
  // Inverts the cell's pixels with the current colour (exclusive or): the whole cell, or only its
  // lower half. Applying it twice restores the cell.
  void InvertCell(int row, int column, bool lower_half);
  // The function-key line on row 30: shown or hidden (the row blanked). ClearScreen draws it
  // again while it is shown.
  void ShowKeyLine(bool shown);
  bool KeyLineShown() const { return key_line_shown_; }

  // Screen mode shown (after SetScreenMode, until Close).
  bool Shown() const { return shown_; }
  // Gives the display back (the end of the program).
  void Close();

  int Row() const { return row_; }
  int Column() const { return column_; }
  int Colour() const { return colour_; }
  const Pixels& pixels() const { return pixels_; }
  std::uint8_t Pixel(int x, int y) const { return pixels_[y * kScreenWidth + x]; }
  const Cells& cells() const { return cells_; }
  const Cell& CellAt(int row, int column) const { return cells_[CellIndex(row, column)]; }

 private:
  void WriteByte(std::uint8_t byte);
  void PutGlyph(std::uint8_t byte);
  void PaintCell(int row, int column, std::uint8_t byte);
  void LineEnd();  // NewLine without the change signal
  void ScrollView();
  void FillRows(int first_y, int last_y, std::uint8_t colour);
  void ClearCells(int first_row, int last_row);
  void SetPixel(int x, int y, std::uint8_t colour);
  void DrawSegment(int x1, int y1, int x2, int y2, std::uint8_t colour);
  void DrawKeyLine();
  void Flush();  // sends the change signal when a pixel changed since the last one

  Host& host_;
  Pixels pixels_{};
  Cells cells_{};
  std::function<void()> bell_;
  PrinterCopy* printer_copy_ = nullptr;
  int row_ = 1;
  int column_ = 1;
  int colour_ = 15;
  bool shown_ = false;
  bool key_line_shown_ = false;
  bool changed_ = false;
};

}  // namespace console
