#pragma once
// The "Video Mixer Control" panel without Qt: three picture layers, each fed by one of the first three
// output channels or the video input, and a transition from one layer (or the current mix) to another
// along a curve over a number of fields. The panel turns its settings into one SD mixer effect (the
// effect parameters and one field record per field), sends it to the mixer, keeps the settings in a
// process-wide copy, saves and recalls them as files, keeps them in the document's archive and hands
// them to the scene's SD mixer element. The widget (ui/SDMixerWidget) shows the values held here and
// calls the operations below for every change.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/mixers/SDMixerRecords.h"
#include "platform/CommandTarget.h"

namespace kesto {

class Archive;
class CSDMixerLib;
class CSDMixerPrimitive;

class CSDMixerView {
public:
  enum Mode : int32_t { kLive = 0, kTransition = 1, kCut = 2 };
  enum Side : int32_t { kLayer1 = 0, kLayer2 = 1, kLayer3 = 2, kMix = 3, kVideoIn = 4 };
  static constexpr int32_t kVideoInSource = 3;
  static constexpr int32_t kVideoInInput = 4;
  // Reads of the status register after a send before the panel stops waiting.
  static constexpr int kStatusReads = 1000;

  static const std::vector<std::string>& SideNames();   // "Layer 1" ... "Video In"
  static const std::vector<std::string>& CurveNames();  // "Linear" ... "Ease In/Out"

  CSDMixerView();

  // ---- what the widget shows and edits (the gathered settings) ----
  SDMixState settings;
  Mode mode = kCut;
  bool takeOnRecall = false;
  // Key capture and shaping: the board's (video I/O register) and the SD mixer's.
  bool boardKeyCapture = false, boardShaping = false, mixerKeyCapture = false, mixerShaping = false;
  // The source lists' rows: the channels' captions then "Vid In"; item data 0-3.
  std::vector<std::string> sourceNames;

  // The binding used (the main frame's when none is set).
  void SetMixerLib(CSDMixerLib* mixer) { m_mixer = mixer; }

  // A new panel: source rows from the channels, flags from the mixer, the settings of the first SD mixer
  // element whose span holds `frame` in the active scene, or the process-wide copy, or the defaults;
  // then applied.
  void OnInitialUpdate(int32_t frame);

  int32_t Frames() const { return settings.duration / 2; }
  void SetFrames(int32_t frames);
  int32_t LastPosition() const { return std::max<int32_t>(0, settings.duration - 1); }

  // The effect parameters from the settings (the layers' inputs, the transition words, the flags).
  void ResolveEffect();
  // The field records of slider positions a .. b (cut mode: one, for a).
  void BuildFields(int32_t a, int32_t b);
  // Sends the effect and records; answers the failing call's text, empty on success or without library.
  std::string Send();
  // After every change: resolve, build the records of the current position, send, keep the settings
  // in the process-wide copy and (unless only refreshing) in the record's effect words.
  void Apply(bool refreshOnly = false);
  void OnSwap();
  void LiveTake();
  void TransitionTake();

  // A level moved: the layers with the same source follow; at the first or last time position the
  // start or end level is stored.
  void SetLayerLevel(int32_t layer, int32_t level);
  // The time slider moved: in transition mode the levels are recomputed from their start and end values.
  void SetTimePosition(int32_t position);
  // The Settings dialog's result: key source 0 "Video I/O" or 1 "SD Mixer".
  void SetKeySource(int32_t source, bool keyCapture, bool shaping);

  // "Out 1", "Out 2", "Out 1 + Out 2" ... for a channel row (0-2), empty when the channel feeds no side.
  std::string OutputLabel(int32_t channel) const;

  bool Save(const std::string& path);
  // False (and the settings as they were) for a file that cannot be read completely.
  bool Recall(const std::string& path);
  void StoreArchive(Archive& ar);
  void LoadArchive(Archive& ar);

  // Timeline Add and Update Element: the records of the whole range, to a new element of the scene or
  // to its SD mixer element with the highest node id.
  bool TimelineAdd();
  bool UpdateElement();
  // Message 1191: shows a given element's settings, or (none) re-applies the panel's own.
  void ShowElement(const CSDMixerPrimitive* element);
  // Message 1191 as the scene document sends it: lParam names an SD mixer element, which is shown only
  // when it is found among the active scene's elements; otherwise the panel's own settings are applied.
  static constexpr UINT kMsgShowElement = 1191;
  void OnShowElementMessage(LPARAM element);

  // The level sliders (CSliderWithEdit): position p stands for the level 100 - p, and so does its edit
  // box's text; the percent display of a slider over `range` positions reads 100 - p / range x 100.
  static constexpr int32_t kLevelPositions = 100;
  static int32_t SliderPosition(int32_t level) { return kLevelPositions - std::clamp(level, 0, 100); }
  static std::string SliderText(int32_t position);
  static std::string SliderPercentText(int32_t position, int32_t range);

  const SDMixerEffect& Effect() const { return m_effect; }
  const std::vector<SDMixerField>& Fields() const { return m_fields; }

  // The process-wide copy of the last settings.
  static bool HasSharedSettings();
  static SDMixState SharedSettings();
  static void ClearSharedSettings();

private:
  CSDMixerLib* Mixer() const;
  uint32_t SideInput(int32_t side) const;
  int32_t InterpolatedLevel(int32_t layer, int32_t position) const;
  void BuildWholeRange(bool reverseWhenPastMiddle);
  void TakeFlagsFrom(uint32_t flags);

  SDMixerEffect m_effect;
  std::vector<SDMixerField> m_fields;
  bool m_reversed = false;
  CSDMixerLib* m_mixer = nullptr;
};

// The "Video Mixer Control" document: no data of its own; its archive and files are the view's. As a
// command target in the main frame's chain (while its frame is the active window) it takes the
// framework's Save and Save As and sends the view its Save command.
class CSDMixerDoc : public CCmdTarget {
public:
  static constexpr const char* kTitle = "Video Mixer Control";
  static constexpr UINT kFileSave = 57603, kFileSaveAs = 57604;
  explicit CSDMixerDoc(CSDMixerView& view);
  std::string GetTitle() const { return kTitle; }
  // Opening a file brings the view's frame up (when it can) and reads the file into the view.
  bool OnOpenDocument(const std::string& path);
  bool OnSaveDocument(const std::string& path) { return m_view.Save(path); }
  void Serialize(Archive& ar);

  // The view's Save command (asks for the file), and the raising of its frame; set by the window.
  std::function<void()> saveCommand;
  std::function<void()> activateFrame;

private:
  CSDMixerView& m_view;
};

}  // namespace kesto
