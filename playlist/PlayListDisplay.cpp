#include "playlist/PlayListDisplay.h"

#include <atomic>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace kesto {
namespace {

constexpr COLORREF kDefaultColours[kPlayListColourCount] = {0x0000FF, 0x00FFFF, 0x00FF00, 0x0000FF, 0x00FF00};
constexpr int32_t kStandardLineHeight = 22;
constexpr int32_t kDefaultFontSize = 10;

struct DisplaySettings {
  COLORREF colours[kPlayListColourCount] = {0x0000FF, 0x00FFFF, 0x00FF00, 0x0000FF, 0x00FF00};
  std::string fontName;
  int32_t fontSize = kDefaultFontSize;
  bool rebuild = true;
  PlayListFont font;
  int32_t lineHeight = kStandardLineHeight;
  int32_t textOffset = 0;
  int32_t builds = 0;
};

std::mutex g_lock;
DisplaySettings g_settings;

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) { return int32_t(std::lround(double(a) * b / c)); }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void RebuildLocked() {
  if (!g_settings.rebuild) return;
  g_settings.rebuild = false;
  ++g_settings.builds;
  g_settings.lineHeight = kStandardLineHeight;
  g_settings.textOffset = 0;
  g_settings.font = PlayListFont{};
  if (g_settings.fontName.empty()) return;
  const int32_t size = g_settings.fontSize;
  g_settings.lineHeight = MulDivRound(size, 135, 100) + 11;
  g_settings.textOffset = MulDivRound(size, 125, 100) - 6;
  g_settings.font = PlayListFont{g_settings.fontName, size * 10, true};
}

int32_t Channel(COLORREF c, int shift) { return int32_t((c >> shift) & 0xFF); }

}  // namespace

COLORREF GetPlaylistColor(int32_t index) {
  std::lock_guard<std::mutex> lock(g_lock);
  return index >= 0 && index < kPlayListColourCount ? g_settings.colours[index] : 0;
}

void SetPlaylistColor(int32_t index, COLORREF colour) {
  if (index < 0 || index >= kPlayListColourCount) return;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.colours[index] = colour;
  }
  std::fprintf(stderr, "item: %d, color: 0x%x\n", int(index), unsigned(colour));
}

COLORREF AddColors(COLORREF a, COLORREF b) {
  COLORREF result = 0;
  for (int shift : {0, 8, 16}) result |= COLORREF(std::min(Channel(a, shift) + Channel(b, shift), 255)) << shift;
  return result;
}

COLORREF SubtractColors(COLORREF a, COLORREF b) {
  COLORREF result = 0;
  for (int shift : {0, 8, 16}) result |= COLORREF(std::max(Channel(a, shift) - Channel(b, shift), 0)) << shift;
  return result;
}

void SetPlaylistFontName(const std::string& name) {
  const std::string trimmed = Trim(name);
  std::lock_guard<std::mutex> lock(g_lock);
  if (Lower(trimmed) == Lower(g_settings.fontName)) return;
  g_settings.fontName = trimmed;
  g_settings.rebuild = true;
}

std::string GetPlaylistFontName() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_settings.fontName;
}

void SetPlaylistFontSize(int32_t size) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (size == g_settings.fontSize) return;
  g_settings.fontSize = size;
  g_settings.rebuild = true;
}

int32_t GetPlaylistFontSize() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_settings.fontSize;
}

PlayListFont GetPlaylistFont() {
  std::lock_guard<std::mutex> lock(g_lock);
  RebuildLocked();
  return g_settings.font;
}

int32_t PlaylistFontBuildCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_settings.builds;
}

int32_t GetLineHeight(bool fixed) {
  if (fixed) return kStandardLineHeight;
  std::lock_guard<std::mutex> lock(g_lock);
  RebuildLocked();
  return g_settings.lineHeight;
}

int32_t GetTextOffset() {
  std::lock_guard<std::mutex> lock(g_lock);
  RebuildLocked();
  return g_settings.textOffset;
}

bool SetPlaylistSetting(const std::string& name, const Variant& value) {
  static const char* const kColourNames[kPlayListColourCount] = {"Themes.Playlist.Clear", "Themes.Playlist.Preroll",
                                                                  "Themes.Playlist.Cue", "Themes.Playlist.Preview",
                                                                  "Themes.Playlist.Air"};
  const std::string key = Lower(name);
  for (int32_t i = 0; i < kPlayListColourCount; ++i) {
    if (key == Lower(kColourNames[i])) {
      Variant converted;
      const bool ok = SUCCEEDED(VariantChangeType(converted, value, 0, VT_I4));
      SetPlaylistColor(i, ok ? COLORREF(uint32_t(converted.IntValue())) : 0);
      return true;
    }
  }
  if (key == "themes.playlist.font.name") {
    Variant converted;
    SetPlaylistFontName(SUCCEEDED(VariantChangeType(converted, value, 0, VT_BSTR)) ? converted.Str() : std::string());
    return true;
  }
  if (key == "themes.playlist.font.size") {
    Variant converted;
    SetPlaylistFontSize(SUCCEEDED(VariantChangeType(converted, value, 0, VT_I4)) ? int32_t(converted.IntValue()) : 0);
    return true;
  }
  return false;
}

namespace {
std::atomic<int32_t> g_gpiTakeDwell{0};
}  // namespace

void SetPlaylistGpiTakeDwell(int32_t frames) { g_gpiTakeDwell.store(frames); }
int32_t GetPlaylistGpiTakeDwell() { return g_gpiTakeDwell.load(); }

void ResetPlaylistDisplaySettings() {
  g_gpiTakeDwell.store(0);
  std::lock_guard<std::mutex> lock(g_lock);
  g_settings = DisplaySettings{};
  std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), g_settings.colours);
}

}  // namespace kesto
