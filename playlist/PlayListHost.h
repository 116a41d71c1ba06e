#pragma once
// What the playlists ask of the program around them: the main frame's canvas view and frame rate, the
// "TIMECODE" preference, the timecode board, the active scene document's output channels, the grid's
// scroll offset and line height. The program installs one host for its life; without one every
// question gets the answer of a machine without a main frame (no canvas, no channels, 29.97 frames).

#include <cstdint>
#include <optional>
#include <string>

namespace kesto {

class CCutEffect;
class CPlayListTimeCodeOffset;

// The time of day the local clock gives.
struct PlayListClockTime {
  int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
};

class IPlayListHost {
public:
  virtual ~IPlayListHost() = default;

  // ---- the main frame ----
  virtual bool HasCanvasView() const { return false; }
  // The canvas view holds its second (dual-output) rendering context.
  virtual bool HasSecondContext() const { return false; }
  virtual bool IsStandardDefinition() const { return false; }
  virtual float GetFramesPerSecond() const { return 29.97f; }
  // The preference "TIMECODE" of section "Preference" (1 = on).
  virtual int GetTimecodePreference() const { return 0; }
  // The timecode board's BCD reading when the main frame takes its time from the board (its source
  // flag is 1) and the board is open and answers; none otherwise.
  virtual std::optional<uint32_t> ReadTimecodeBoard() { return std::nullopt; }
  virtual PlayListClockTime LocalTime() const;
  // How many rows the grid keeps above the line it scrolls to; none without a main frame.
  virtual std::optional<int> GetPlaylistScrollOffset(int visibleRows) const {
    (void)visibleRows;
    return std::nullopt;
  }
  // The row height of the playlist grid.
  virtual int GetPlaylistLineHeight() const { return 20; }

  // ---- the active scene document's channels ----
  virtual bool HasChannelManager() const { return false; }
  // The document's highest channel number (the channel count minus one); 0 without a manager.
  virtual int32_t GetHighestChannelNumber() const { return 0; }
  virtual bool HasChannel(int32_t number) const {
    (void)number;
    return false;
  }
  // The channel prepares a line's cut transitions (either may be none) for its output.
  virtual void SetupCutEffects(int32_t channel, CCutEffect* cutOut, CCutEffect* cutIn) {
    (void)channel;
    (void)cutOut;
    (void)cutIn;
  }

  // ---- the operator and the log ----
  // Runs the "Timecodes Relative To" dialog modally; true for OK (none: Cancel).
  virtual bool RunTimeCodeOffsetDialog(CPlayListTimeCodeOffset& dialog) {
    (void)dialog;
    return false;
  }
  // A message box with an OK button; the result of the box.
  virtual int ShowMessage(const std::string& text, const std::string& caption);
  virtual bool IsLogging() const { return false; }
  virtual void WriteLog(const std::string& text, const std::string& category, int level) {
    (void)text;
    (void)category;
    (void)level;
  }
};

// The installed host (not owned); never null: without one a default host answers.
IPlayListHost& PlayListHost();
void SetPlayListHost(IPlayListHost* host);

// The registry root the playlist keys lie under ("%s\\CutEffects\\Playlist", "%s\\Preference").
constexpr const char* kPlayListRegistryRoot = "Software\\Velmar\\Kesto";
constexpr const char* kPlayListCutEffectsKey = "Software\\Velmar\\Kesto\\CutEffects\\Playlist";

}  // namespace kesto
