#pragma once
// The clip element (type 14, kind clip): plays a video clip on an outside clip device in step with the
// scene. It draws nothing; its node's span on the timeline is the clip's place in the scene. As the
// operator scrubs it cues its device, at its node's start frame it starts the clip, at the end frame it
// stops it, and it chains with the scene's other clip elements so that each cues the next. All device
// work goes through its clip record (CClipData).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "media/ClipData.h"
#include "scene/Primitive.h"
#include "scene/SceneObjectFactory.h"

namespace kesto {

class CSceneGraph;

class CClipPrimitive : public CPrimitive, public IClipRecordHolder, public ISceneClip {
public:
  static constexpr int32_t kRecordVersion = 2;
  static constexpr const char* kClipPathProperty = "_Clip Path And File";
  // Load flags of the record.
  static constexpr int32_t kAlwaysLoadBit = 1, kNoFirstFrameBit = 2, kBlackOnLoadBit = 4;
  // The longest device error text a failed cue shows.
  static constexpr int kMaxErrorText = 260;

  CClipPrimitive();
  // From the clip control panel's record: marks the clip for a reload; a record without an out point
  // gets out point -1 and the scene's whole frame rate as its loop frame.
  explicit CClipPrimitive(const CClipData& clip);
  ~CClipPrimitive() override;

  // ---- CPrimitive ----
  // The draw-time cue; nothing is rendered.
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  // Start and end triggers of the node; false when inactive, outside a scene or on the Matrox player.
  bool Trigger(int32_t frame) override { return OnStartTrigger(frame); }
  bool StopTrigger(int32_t frame) override { return OnEndTrigger(frame); }
  // Record: the base element record, int32 version 2, the clip record, int32 load flags.
  void Serialize(Archive& ar) override;
  bool AcceptsParameter(int32_t id) override;
  // Inactive when the node has a Transparency key of exactly 100 at its in-frame.
  bool IsActive() override;
  void SetClipDrawFlags(bool busy, bool updateHold) override {
    m_busy = busy;
    m_updateHold = updateHold;
  }

  // ---- IClipRecordHolder ----
  bool CopyClipRecord(CClipData& into) const override;
  CClipData* GetClipRecord() override { return &m_clip; }

  bool HasClipData() const { return true; }
  bool GetClipData(CClipData* out) const;
  // The file name and extension of the clip's file; the base text without a file.
  std::string GetDetailText() const;
  // Takes the stored "_Clip Path And File" as the clip's file path when there is one.
  void RefreshSourcePath();
  std::string GetStoredClipPath();
  // The name of the device the clip plays on.
  std::string GetClipName() const { return m_clip.GetHardwareName(); }

  bool OnStartTrigger(int32_t frame);
  bool OnEndTrigger(int32_t frame);
  // Draw-time cue at a frame (what RenderAt does).
  void CueAtDraw(int32_t frame);
  bool Play(int32_t frame);
  bool PlayIM(int32_t frame, int32_t startOffset);
  bool IsHeld();
  bool LoadCurrent(int32_t& chainFrame, int32_t frame);
  void PrepareCue();
  bool ApplyLoadState();
  void StopOnReset();
  bool CueIfNeeded();
  bool IsMakoSubstitute();
  int32_t AddToMakoTimeline();

  // ---- state ----
  CClipPrimitive* GetNextClip() const { return m_next; }
  void SetNextClip(CClipPrimitive* next) { m_next = next; }
  bool IsCued() const { return m_cued; }
  bool IsHeldFlag() const { return m_held; }
  bool AlwaysLoad = false;
  bool FirstFrameOnLoad = true;
  bool BlackOnLoad = false;
  // The main frame's commands keep the two load choices exclusive.
  void SetFirstFrameOnLoad(bool on) {
    FirstFrameOnLoad = on;
    if (on) BlackOnLoad = false;
  }
  void SetBlackOnLoad(bool on) {
    BlackOnLoad = on;
    if (on) FirstFrameOnLoad = false;
  }
  bool IsMatroxClip() const;

  // ---- the scene's clip chain (ISceneClip) ----
  bool IsOnMatroxPlayer() const override { return IsMatroxClip(); }
  int32_t GetClipPort() const override { return m_clip.Port; }
  void SetNextSceneClip(ISceneClip* next) override { m_next = dynamic_cast<CClipPrimitive*>(next); }
  void CueOnDevice() override { PrepareCue(); }

  // The scene's current clip element: from its start trigger until the next clip's start trigger.
  static CClipPrimitive* CurrentClipOf(const CSceneGraph* graph);

  // Whether the same clip is already cued on its Matrox channel (the main frame's record); the program
  // installs it, none answers false.
  using CuedQuery = std::function<bool(CClipPrimitive&)>;
  static void SetAlreadyCuedQuery(CuedQuery query);

  // The canvas side of the Mako timeline: the canvas view's current node (the board's own node that
  // the plug-in added) and the document's notice that a node's content changed. The program installs
  // it; without one only the clip's own node is renamed.
  struct MakoCanvas {
    std::function<CNode*()> currentNode;
    std::function<void(CNode*)> contentChanged;
  };
  static void SetMakoCanvas(MakoCanvas canvas);

private:
  CSceneGraph* Graph() const;
  bool HeldWhilePlaying();
  void ReportCueFailure();
  void Unchain();

  CClipData m_clip;
  CClipPrimitive* m_next = nullptr;  // not owned
  bool m_busy = false;
  bool m_updateHold = false;
  int32_t m_lastFrame = -1;
  int32_t m_lastInFrame = -1;
  bool m_held = false;
  std::atomic<bool> m_cued{false};  // the start trigger runs where the frame goes to air, the draw on the play thread
};

// Registers the clip element's maker with the element factory.
void RegisterClipElement();

}  // namespace kesto
