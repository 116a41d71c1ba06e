#pragma once
// The streamed text of a continuously updated text, crawl or roll window. While the window's scene
// plays, each text read into the window becomes a segment (a vertex buffer of its glyphs) that either
// replaces a field's segment or is appended after the text already running. The manager scrolls the
// segments by a rate or along the node's effect percentage, holds them for RTF pauses, wraps them when
// the node loops, and asks for more text (playback event 80) when the text has run out.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gl_resources/buffers/2DTextVBO.h"
#include "text2d/TextContentHost.h"

class CGL;

namespace kesto {

class CWindow2D;
struct FrameValues;

class C2DTextMgr : public ITextManager {
public:
  enum State { kIdle = 0, kRunning = 1, kEnding = 2 };
  static constexpr int kRequestEvent = 80;

  explicit C2DTextMgr(CWindow2D* window);
  ~C2DTextMgr() override;
  C2DTextMgr(const C2DTextMgr&) = delete;
  C2DTextMgr& operator=(const C2DTextMgr&) = delete;

  HRESULT Start();
  // field -1 all fields, mode 1 replace, 2 append; E_FAIL unless running (the caller keeps its events).
  HRESULT AddRegionText(int field, int mode, std::vector<std::unique_ptr<RtfEvent>>& events) override;
  // Advances and draws every segment at the view size the last StreamDraw measured.
  int Draw(int frame, int field, CGL* device);
  void Update(int hold) override;
  void Flush(bool clearAll) override;
  void Clear();
  bool IsIdle() const override { return m_state.load() == kIdle; }
  void GetViewRect(float out[4]) const;
  void SetRate(float rate) override;
  void ArmLoopRequest() override;

  // The window's drawing hooks.
  bool StreamsText() const override;
  void StreamRebuild() override;
  void StreamDraw(CGL* device, int frame, int field, const FrameValues* values, float viewWidth,
                  float viewHeight) override;

  // The per-frame preparation: starts streaming on the first frame of a play of a continuously updated
  // window whose scene is busy, and stops when the play has ended. True while it streams.
  bool Prepare();

  // ---- state, for the window and tests ----
  int GetState() const { return m_state.load(); }
  float GetRate() const;
  int GetHold() const;
  void GetOffset(float& x, float& y) const;
  void SetOffset(float x, float y);
  void GetBounds(float out[4]) const;
  void GetStartBounds(float out[4]) const;
  bool IsEndRequested() const;
  bool IsWrapped() const;
  bool FollowsKeys() const;
  size_t SegmentCount() const;
  // The segments under one key, in order, and their offsets (test access).
  std::vector<C2DTextVBO*> Segments(int key) const;
  // The view size Draw measured last; tests set it before a first draw.
  void SetViewSize(float width, float height);
  // One step of the scroll position: 1 when a second copy is to be drawn at the wrap position.
  int Advance(int frame, int field);

private:
  class SegmentHost;
  using Segment = std::unique_ptr<C2DTextVBO>;

  std::unique_ptr<C2DTextVBO> BuildSegment(int field, HRESULT& result);
  void Replace(int key, Segment segment);
  void Append(int key, Segment segment, const float origin[2]);
  void AppendOrigin(float origin[2]) const;
  void WidenBounds(const float b[4]);
  void DrawSegments(float ox, float oy, int frame, int field, CGL* device,
                    std::vector<std::unique_ptr<ITextTriggerPayload>>& fired);
  bool HasPassed(const C2DTextVBO& segment, const float view[4]) const;
  bool NodeLoops() const;
  void FireRequest();

  CWindow2D* m_window;
  std::unique_ptr<SegmentHost> m_host;
  mutable std::recursive_mutex m_lock;  // segments, pending list, bounds, offsets, rate, hold and flags
  std::multimap<int, Segment> m_segments;
  std::vector<std::pair<int, Segment>> m_pending;
  float m_offset[2] = {0, 0};
  float m_bounds[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // the placed segments, then the bounds at start
  float m_rate = 0;
  int m_hold = -1;
  bool m_followKeys = true;
  std::atomic<int> m_state{kIdle};
  bool m_batching = false;
  bool m_endRequest = false;
  bool m_wrapped = false;
  float m_view[2] = {0, 0};
  bool m_started = false;  // Start ran for the current play
  const FrameValues* m_values = nullptr;  // the frame values of the draw in progress
};

}  // namespace kesto
