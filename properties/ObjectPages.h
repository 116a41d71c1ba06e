#pragma once
// The data of the bevel, camera and loop pages (the lights page has a header of its own) as the
// properties view loads and applies it: each page keeps the values its controls show, reports its
// edits with the page's edit codes, and reloads its controls from the data on request.

#include <array>
#include <cstdint>
#include <string>

#include "properties/LightsPropPage.h"
#include "properties/StylePageModel.h"

namespace kesto {

class CPrimitive;

class CBevelPropPage : public CStylePageModel {
public:
  explicit CBevelPropPage(CStyleView* owner) : CStylePageModel(StylePage::Bevel, owner) {}
  // Edit codes: 0 bevel mode, 1 bevel depth, 2 bevel type, 3 character depth, 28 curve smoothness.
  void Edit(LPARAM code) { ReportEdit(code); }
  // The square type (0) has no bevel: the mode and bevel-depth controls are off for it.
  bool BevelControlsEnabled() const { return bevelType != 0; }
  // The track bars (0 to 40) of the two depths: bevel depth 0 to 1, character depth 0 to 2.
  static int BevelDepthToTrack(double depth) { return int(depth * 40.0 + 0.5); }
  static double TrackToBevelDepth(int position) { return position * 0.025; }
  static int CharacterDepthToTrack(double depth) { return int(depth / 2.0 * 40.0 + 0.5); }
  static double TrackToCharacterDepth(int position) { return position * 0.05; }

  double characterDepth = 0.0;
  double bevelDepth = 0.0;
  int32_t bevelMode = 0;  // 0 front, 1 back, 2 both
  int32_t bevelType = 0;  // 0 to 5
  int32_t curveSmoothness = 0;
};

class CCameraPropPage : public CStylePageModel {
public:
  explicit CCameraPropPage(CStyleView* owner) : CStylePageModel(StylePage::Camera, owner) {}
  // Edit codes: 0 projection, 2 lens (aspect and clipping are shown, not edited).
  void Edit(LPARAM code) { ReportEdit(code); }
  // Only a perspective camera has a lens to edit.
  bool LensEnabled() const { return projection == 1; }
  // The values of the scene's camera; without one those of a free-form perspective camera.
  void FillFromCamera(const CPrimitive* camera);

  int32_t projection = 1;  // 0 orthographic, 1 perspective
  int32_t target = 0;      // 0 free form, 1 aimed at a target
  double lens = 45.0;
  float aspect = 1.0f;
  float nearClip = 0.001f;
  float farClip = 100.0f;
};

class CLoopPropPage : public CStylePageModel {
public:
  explicit CLoopPropPage(CStyleView* owner) : CStylePageModel(StylePage::Loop, owner) {}
  // Edit codes: 15 loop switched, 19 loop range, 20 repeat count, 21 pause switched, 22 pause type,
  // 23 pause time-out.
  void Edit(LPARAM code) { ReportEdit(code); }

  // ---- the "Modify Pause" dialog ----
  // The ease the properties window reports for the pause key at the current frame, for the dialog to
  // open with: its kind and length when the kind is a curve kind (3 to 6); false otherwise.
  bool GetPauseEase(int32_t& kind, int32_t& length) const;
  // The dialog's OK: the pause type is reported (22) and, unless the pause waits for a key (type 1),
  // its time-out too (23): the delay of a timed pause (type 2), the GPI number of a GPI pause (type 3).
  // Then the dialog's ease goes to the scene's nodes at the current frame (a curve kind 3 to 6 with
  // its length), or their ease is reset. False when a node did not take it.
  bool TakePauseDialog(int32_t type, int32_t delay, int32_t gpi, int32_t easeKind, int32_t easeLength);

  bool loopEnabled = false;
  int32_t start = 0;
  int32_t end = 0;
  int32_t count = 0;
  bool endless = false;
  bool pauseEnabled = false;
  int32_t pausePosition = 0;  // the PauseEnabled value: 0 none, 1 before the frame, 5 after it
  int32_t pauseType = 0;
  int32_t pauseTimeout = 0;
  int32_t type3Timeout = 0;
};

}  // namespace kesto
