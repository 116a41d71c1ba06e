#pragma once
// The data of the bevel, lights, camera and loop pages as the properties view loads and applies it:
// each page keeps the values its controls show, reports its edits with the page's edit codes, and
// reloads its controls from the data on request.

#include <array>
#include <cstdint>
#include <string>

#include "properties/StylePageModel.h"

namespace kesto {

class CBevelPropPage : public CStylePageModel {
public:
  explicit CBevelPropPage(CStyleView* owner) : CStylePageModel(StylePage::Bevel, owner) {}
  // Edit codes: 0 bevel mode, 1 bevel depth, 2 bevel type, 3 character depth, 28 curve smoothness.
  void Edit(LPARAM code) { ReportEdit(code); }

  double characterDepth = 0.0;
  double bevelDepth = 0.0;
  int32_t bevelMode = 0;  // 0 front, 1 back, 2 both
  int32_t bevelType = 0;  // 0 to 5
  int32_t curveSmoothness = 0;
};

// One numbered light as the lights page shows it.
struct LightEntry {
  int32_t type = 0;  // 1 directional, 2 positional, 3 spot
  uint32_t colour = 0;
  uint32_t restoreColour = 0;
  int32_t shine = 0;
  int32_t focus = 0;
  bool icon = false;
  bool active = false;
  bool exists = false;
};

class CLightsPropPage : public CStylePageModel {
public:
  explicit CLightsPropPage(CStyleView* owner) : CStylePageModel(StylePage::Lights, owner) {}
  // Edit codes: 1 light chosen, 2 global colour, 3 colour of the current light, 4 icon flag, 5 type,
  // 6 shine, 7 focus, 8 global colour from the palette.
  void Edit(LPARAM code) { ReportEdit(code); }

  uint32_t globalColour = 0;
  uint32_t globalRestoreColour = 0;
  std::array<LightEntry, 6> lights{};  // lights 1 to 6
  int32_t chosenLight = 0;   // the light picked on the page (0-based)
  int32_t currentLight = 0;  // the light that follows the selection (0-based)
  bool adjusting = false;    // set while the user drags or picks a light value
};

class CCameraPropPage : public CStylePageModel {
public:
  explicit CCameraPropPage(CStyleView* owner) : CStylePageModel(StylePage::Camera, owner) {}
  void Edit(LPARAM code) { ReportEdit(code); }

  int32_t projection = 1;  // 0 orthographic, 1 perspective
  double lens = 45.0;
  float aspect = 1.0f;
  float nearClip = 0.01f;
  float farClip = 100.0f;
};

class CLoopPropPage : public CStylePageModel {
public:
  explicit CLoopPropPage(CStyleView* owner) : CStylePageModel(StylePage::Loop, owner) {}
  // Edit codes: 15 loop switched, 19 loop range, 20 repeat count, 21 pause switched, 22 pause type,
  // 23 pause time-out.
  void Edit(LPARAM code) { ReportEdit(code); }

  bool loopEnabled = false;
  int32_t start = 0;
  int32_t end = 0;
  int32_t count = 0;
  bool endless = false;
  bool pauseEnabled = false;
  int32_t pauseType = 0;
  int32_t pauseTimeout = 0;
  int32_t type3Timeout = 0;
};

}  // namespace kesto
