#pragma once
// The playlist display settings of the process: the five state colours (0 Take when nothing is cued,
// 1 cued with the clip take, 2 cued, 3 the preview line cursor, 4 the air line cursor), the font name
// and size, and the line height and text offset that follow from the font. The automation settings
// member sets them by the names of PlayListSettingName; the playlist window, its cursors and its grid
// read them when they paint.

#include <cstdint>
#include <string>

#include "platform/Variant.h"
#include "platform/WinTypes.h"

namespace kesto {

constexpr int32_t kPlayListColourCount = 5;

COLORREF GetPlaylistColor(int32_t index);
void SetPlaylistColor(int32_t index, COLORREF colour);
// Per red, green and blue byte: the sum clamped to 255, the difference clamped to 0.
COLORREF AddColors(COLORREF a, COLORREF b);
COLORREF SubtractColors(COLORREF a, COLORREF b);

void SetPlaylistFontName(const std::string& name);
std::string GetPlaylistFontName();
void SetPlaylistFontSize(int32_t size);
int32_t GetPlaylistFontSize();

// The font as the painters use it: its face name and its size in tenths of a point; no name: the
// standard font.
struct PlayListFont {
  std::string name;
  int32_t tenthsOfPoint = 0;
  bool valid = false;
};
// Rebuilds the font when it was marked (line height 22 and offset 0 without a name; else height
// size * 135 / 100 + 11 and offset size * 125 / 100 - 6, rounded).
PlayListFont GetPlaylistFont();
// How many times the font was rebuilt (a font name that differs only in case does not rebuild it).
int32_t PlaylistFontBuildCount();
int32_t GetLineHeight(bool fixed);
int32_t GetTextOffset();

// The settings names ("Themes.Playlist.Clear" ...); false for a name that is not a playlist setting.
bool SetPlaylistSetting(const std::string& name, const Variant& value);
// The GPI take dwell of the playlist ("Gpi.Playlist.Take.Dwell"), in frames.
void SetPlaylistGpiTakeDwell(int32_t frames);
int32_t GetPlaylistGpiTakeDwell();
// The display settings back at their defaults (a fresh process).
void ResetPlaylistDisplaySettings();

}  // namespace kesto
