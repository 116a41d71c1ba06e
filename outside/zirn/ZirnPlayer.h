#pragma once
// The emulated board's own player: a roll or crawl read from the transfer files the program wrote, and
// flipbooks read from board memory, drawn over the frame the board showed when the player started, one
// step a field.
//
// The start command names its files as "[C:\File<board>]": the player reads File<board>1.tfr to
// File<board>3.tfr from the program's transfer folder (the setting "QuonSabr Config\Transfer Folder",
// else kesto-zirn-<uid> below the temporary folder), never following a link and refusing records that
// do not fit the files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zirn_emulator {

struct ScrollImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // premultiplied, R G B A
};

struct ScrollChar {
  int image = 0;
  int x = 0;
  int y = 0;
};

// A roll or crawl as the files give it.
struct Scroll {
  bool roll = false;
  double speed = 0;  // output pixels a field
  int repeat = 0;    // passes after the first (1000: without end)
  int left = 0;
  int edge = 0;  // the window's top (roll) or bottom (crawl)
  int width = 0;
  int height = 0;
  int extent = 0;  // the text's length along the scroll
  std::vector<ScrollImage> images;
  std::vector<ScrollChar> chars;
};

// One flipbook in board memory and where it plays.
struct Flipbook {
  int frames = 0;
  int width = 0;
  int height = 0;
  std::vector<uintptr_t> pixels;  // board address of each frame's pixels (32-bit words, A B G R high to low)
};

struct FlipbookPlay {
  int flipbook = 0;  // slot, from 1
  int repeat = 1;    // -1: without end
  int x = 0;
  int y = 0;
  int frame = 0;
  int passes = 0;
};

std::filesystem::path TransferFolder();
// The roll or crawl of a start command ("\ME\RB\<speed>\L\[C:\File<n>]\<repeat>\\"); none when the
// command or its files are not sound.
std::optional<Scroll> ReadScroll(const std::string& command);
// Draws the scroll at `offset` pixels along over the frame (720 pixels a line, BGRA or RGBA bytes).
void DrawScroll(const Scroll& scroll, double offset, std::vector<uint8_t>& frame, int lines, bool bgra);
// Draws one frame of premultiplied RGBA board words at (x, y) over the frame.
void DrawPicture(const uint8_t* rgba, int width, int height, int x, int y, std::vector<uint8_t>& frame, int lines,
                 bool bgra);

}  // namespace zirn_emulator
