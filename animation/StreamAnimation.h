#pragma once
// An animation of open length for the Quon board: the fields are cut into chunks, each a field animation
// with its own block of display lists, chained to the one before so the board plays them without a
// gap. At most two chunks wait on the board; each is reclaimed as soon as the board has played it.

#include <memory>

#include "animation/BoardAnimation.h"

namespace kesto {

// The program's integer preferences ("DEFAULTSTREAMSIZE"); without a reader the fallback.
using AnimationPreferenceReader = int (*)(const char* name, int fallback);
void SetAnimationPreferenceReader(AnimationPreferenceReader reader);
int AnimationPreference(const char* name, int fallback);

class CStreamAnimation : public CAnimation {
public:
  static constexpr int kDefaultChunk = 30;
  static constexpr int kQueueLimit = 2;

  CStreamAnimation(float frameRate, bool interlaced, int listsPerField, int outputCount, CGL* device);
  ~CStreamAnimation() override;

  bool AddFields(int count, const VlmPair* pairs, CGL* device);
  uint32_t ListIdFor(int k, CGL* device);
  bool Reset(CGL* device) override;
  bool Play(CGL* device) override;
  bool Stop(CGL* device) override;
  bool Wait(DWORD milliseconds) override;
  bool AddRun(uint32_t first, uint32_t count) override;
  bool RemoveList(uint32_t id) override;
  bool AbortStream() { return false; }
  // An auto-reset event that ends a wait for the board (the user's stop); it stays signalled for its owner.
  void SetStopEvent(HANDLE event) { m_stop = event; }
  bool Stopped() const { return m_stopped; }

  int ChunkSize() const { return m_chunkSize; }
  float FrameRate() const { return m_frameRate; }
  size_t QueueDepth() const { return m_queue.Items().size(); }
  CVlmAnimation* Building() const { return m_building.get(); }
  CVlmAnimation* LastSent() const { return m_lastSent; }

private:
  bool EnsureChunk(CGL* device);
  bool ReclaimOne();

  float m_frameRate;
  bool m_interlaced;
  int m_chunkSize;
  std::unique_ptr<CVlmAnimation> m_building;
  CVlmAnimation* m_lastSent = nullptr;  // in the queue, or none
  CVlmAnimList m_queue;
  HANDLE m_stop = nullptr;
  bool m_stopped = false;
};

}  // namespace kesto
