/*
 * Stands in for the program that the playlist code asks through IPlayListHost, and for the window
 * a grid works in through IPlayListGridView. A test sets the public members first, the code under
 * test reads them through the overrides, and calls that would reach the user or the screen are
 * appended to vectors or counted for checking afterwards. The host registers itself while it
 * lives, so it must exist before playlist code asks for one. The grid view registers nowhere and
 * nothing in it moves on its own: time passes only when a test changes it.
 */
#pragma once
// A scripted program around the playlists: a canvas view, a frame rate, the "TIMECODE" preference, a
// timecode board reading, channels by number (recording the cut-transition set-ups), messages shown,
// and a grid view with hand-driven timers and clock.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "effects/CutEffect.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListTimeCodeOffset.h"

namespace kesto::testing {

class FakePlayListHost : public IPlayListHost {
public:
  // The destructor hands over null and does not bring back an earlier host, so a test keeps one of
  // these at a time.
  FakePlayListHost() { SetPlayListHost(this); }
  ~FakePlayListHost() override { SetPlayListHost(nullptr); }

  bool HasCanvasView() const override { return canvas; }
  bool HasSecondContext() const override { return secondContext; }
  bool IsStandardDefinition() const override { return standardDefinition; }
  float GetFramesPerSecond() const override { return rate; }
  int GetTimecodePreference() const override { return timecodePreference; }
  std::optional<uint32_t> ReadTimecodeBoard() override { return board; }
  PlayListClockTime LocalTime() const override { return clock; }
  // Integer division rounds down: at 50 percent, 10 visible rows give 5 and 7 give 3.
  std::optional<int> GetPlaylistScrollOffset(int visibleRows) const override {
    if (!mainFrame) return std::nullopt;
    return visibleRows * scrollPercent / 100;
  }
  int GetPlaylistLineHeight() const override { return lineHeight; }
  // A channel manager exists as soon as one number is in the set. The highest number is a separate
  // member and does not follow the set.
  bool HasChannelManager() const override { return !channels.empty(); }
  int32_t GetHighestChannelNumber() const override { return highest; }
  bool HasChannel(int32_t number) const override { return channels.count(number) != 0; }
  // The names are copied during the call because the transitions may be released before a test
  // looks. A null side is recorded as an empty name.
  void SetupCutEffects(int32_t channel, CCutEffect* out, CCutEffect* in) override {
    setups.push_back({channel, out ? out->GetName() : "", in ? in->GetName() : ""});
  }
  int ShowMessage(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
    return 1;
  }
  // The dialog is copied before the answer runs, so the record shows what the user would have been
  // offered. The answer then edits the caller's object in place.
  bool RunTimeCodeOffsetDialog(CPlayListTimeCodeOffset& dialog) override {
    dialogs.push_back(dialog);
    if (!answer) return false;
    answer(dialog);
    return true;
  }

  bool canvas = true;
  bool secondContext = false;
  bool standardDefinition = false;
  float rate = 30.0f;
  int timecodePreference = 0;
  std::optional<uint32_t> board;
  PlayListClockTime clock;
  bool mainFrame = false;
  int scrollPercent = 50;
  int lineHeight = 20;
  int32_t highest = 0;
  std::set<int32_t> channels;
  struct Setup {
    int32_t channel;
    std::string out, in;
  };
  std::vector<Setup> setups;
  std::vector<std::string> messages;
  std::vector<CPlayListTimeCodeOffset> dialogs;
  std::function<void(CPlayListTimeCodeOffset&)> answer;  // none: Cancel
};

class FakeGridView : public IPlayListGridView {
public:
  int32_t ItemHeight() const override { return itemHeight; }
  RECT ClientRect() const override { return RECT{0, 0, width, height}; }
  int32_t TopIndex() const override { return top; }
  void SetTopIndex(int32_t row) override { top = row; }
  void Invalidate(const RECT* rect) override {
    if (rect) invalid.push_back(*rect);
    else ++wholeInvalidations;
  }
  void UpdateWindow() override { ++updates; }
  // Setting an id that is already running replaces its period, and no timer fires by itself.
  void SetTimer(UINT id, UINT periodMs) override { timers[id] = periodMs; }
  void KillTimer(UINT id) override { timers.erase(id); }
  DWORD TickCount() const override { return now; }
  void OpenEditor(int32_t row, int32_t columnIndex, const RECT&) override { editors.push_back({row, columnIndex}); }
  void TakeFocus() override { ++focusTaken; }
  UINT TrackPopupMenu(const std::vector<PlayListMenuItem>& items, POINT) override {
    menus.push_back(items);
    return menuChoice;
  }

  struct Editor {
    int32_t row, columnIndex;
  };
  std::vector<Editor> editors;
  int focusTaken = 0;
  std::vector<std::vector<PlayListMenuItem>> menus;
  UINT menuChoice = 0;
  int32_t itemHeight = 20;
  int32_t width = 800;
  int32_t height = 200;
  int32_t top = 0;
  std::vector<RECT> invalid;
  int wholeInvalidations = 0;
  int updates = 0;
  std::map<UINT, UINT> timers;  // id -> period of the running timers
  DWORD now = 5000;
};

}  // namespace kesto::testing
