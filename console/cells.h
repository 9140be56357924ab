// What each of the 80 x 30 text cells holds, kept by the screen model beside its pixels: the byte
// last written there with its colour, the line editor's cursor mark, and the arms that lines and
// boxes left in the cell. Back ends that show cells rather than pixels (the terminal) draw from
// these alone; the pixels stay the picture for those that show pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 30;

enum class CursorMark : std::uint8_t {
  kNone,
  kWholeCell,  // overwrite mode: the whole cell inverted
  kLowerHalf,  // insert mode: its lower half inverted
};

// The sides a line leaves a cell by, as indices into Cell::arms.
enum Arm : std::uint8_t { kArmUp, kArmDown, kArmLeft, kArmRight };
inline constexpr std::uint8_t kNoArm = 0xFF;

struct Cell {
  std::uint8_t byte = ' ';  // a blank once cleared
  std::uint8_t colour = 0;  // the colour the byte was written in
  CursorMark mark = CursorMark::kNone;
  std::uint8_t mark_colour = 0;  // the colour the mark inverts the cell with
  // The colour of the line leaving by each side, kNoArm where none does.
  std::array<std::uint8_t, 4> arms = {kNoArm, kNoArm, kNoArm, kNoArm};

  bool HasArm(Arm arm) const { return arms[arm] != kNoArm; }
  bool HasLines() const {
    return HasArm(kArmUp) || HasArm(kArmDown) || HasArm(kArmLeft) || HasArm(kArmRight);
  }
  bool operator==(const Cell&) const = default;
};

// Row by row: cell (row, column), both from 1, at CellIndex(row, column).
using Cells = std::array<Cell, static_cast<std::size_t>(kColumns) * kRows>;

constexpr std::size_t CellIndex(int row, int column) {
  return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
}

}  // namespace console
