/*
 * Builds the right-click menus for stills and clips by asking the server for an item's details and
 * adding them as information lines. Each menu builder opens its own connection, reads once, closes
 * it and passes the result to the matching line builder.
 */
#include "browser/TaviskInfoMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"

namespace kesto {
namespace {

// A frame count as the recorder writes it; anything else counts 0.
long FrameCount(const std::string& text) {
  // Leading digits are enough: "120 x" counts 120, while a text without a number or with a
  // negative one counts 0.
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() || value < 0 ? 0 : value;
}

}  // namespace

// 3725 frames are 124 seconds and 5 frames, shown as "02:04:05"; 45 frames give "01:15" and 12
// give "0:12". Negative counts are shown as zero.
std::string ShortTimecode(long frames) {
  if (frames < 0) frames = 0;
  const long ff = frames % 30, seconds = frames / 30;
  const long ss = seconds % 60, mm = seconds / 60 % 60, hh = seconds / 3600;
  char text[64];
  if (hh > 0) std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld:%02ld", hh, mm, ss, ff);
  else if (mm > 0) std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", mm, ss, ff);
  else if (ss > 0) std::snprintf(text, sizeof text, "%02ld:%02ld", ss, ff);
  else std::snprintf(text, sizeof text, "0:%02ld", ff);
  return text;
}

void AddTaviskStillInfo(const TaviskFileInfo& info, CBrowserPopupMenu& menu) {
  menu.AddInfoItem("Descr", info.text[15]);
  // The four fields follow the description directly, in entries 16 to 19.
  for (int field = 1; field <= 4; ++field) menu.AddInfoItem("Field" + std::to_string(field), info.text[15 + field]);
}

void AddTaviskClipInfo(const tagTaviskEventInfo& info, CBrowserPopupMenu& menu) {
  menu.AddInfoItem("Descr", info.description);
  menu.AddInfoItem("Strm 1", info.stream1);
  for (int i = 0; i < 4; ++i)
    if (!info.stream1Audio[i].empty()) menu.AddInfoItem("S1 Audio " + std::to_string(i + 1), info.stream1Audio[i]);
  menu.AddInfoItem("Strm 2", info.stream2);
  for (int i = 0; i < 4; ++i)
    if (!info.stream2Audio[i].empty()) menu.AddInfoItem("S2 Audio " + std::to_string(i + 1), info.stream2Audio[i]);
  // The two streams can differ in length; the longer one sets the duration.
  const long frames = std::max(FrameCount(info.stream1Frames), FrameCount(info.stream2Frames));
  menu.AddInfoItem("Duration", ShortTimecode(frames));
}

void BuildTaviskStillMenu(const std::string& name, CBrowserPopupMenu& menu) {
  menu.AddCommand(kCmdEditRecord, "&Edit...");
  menu.AddCommand(kCmdDeleteRecord, "&Delete");
  menu.AddCommand(kCmdUpdateRecord, "Update");
  menu.EnableById(kCmdEditRecord, false);
  menu.EnableById(kCmdDeleteRecord, false);
  menu.AddSeparator();
  CTaviskFile still(name, 0);
  TaviskFileInfo info;
  still.GetFileInfo(info);
  still.Close();
  AddTaviskStillInfo(info, menu);
}

bool BuildTaviskClipMenu(const std::string& name, CBrowserPopupMenu& menu) {
  CTaviskDDR recorder;
  tagTaviskEventInfo info;
  const bool known = recorder.GetEventInfo(info, name) == 1;
  recorder.Close();
  if (known) AddTaviskClipInfo(info, menu);
  // The result tests the whole menu, so it must come in empty for false to mean an unknown clip.
  return !menu.items.empty();
}

}  // namespace kesto
