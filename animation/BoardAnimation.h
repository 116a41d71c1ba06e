#pragma once
// Board field animations: sequences of video fields that a Quon board plays by itself, one field per
// video field. Each field is a table of (output key, display list) pairs; the lists are compiled on the
// board beforehand and owned by the animation, which deletes them when it is released.

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl_resources/contexts/BoardServices.h"
#include "platform/Sync.h"

class CGL;

namespace kesto {

// The display lists an animation owns, kept as runs of consecutive ids.
class CAnimation {
public:
  CAnimation(int listsPerField, int outputCount) : m_listsPerField(listsPerField), m_outputCount(outputCount) {}
  virtual ~CAnimation() = default;
  CAnimation(const CAnimation&) = delete;
  CAnimation& operator=(const CAnimation&) = delete;

  virtual bool Reset(CGL* device) = 0;
  virtual bool Play(CGL* device) = 0;
  virtual bool Stop(CGL* device) = 0;
  virtual bool Wait(DWORD milliseconds) = 0;
  virtual bool AddRun(uint32_t first, uint32_t count);
  // The animation stops owning the list; the list itself stays on the board.
  virtual bool RemoveList(uint32_t id);
  // Deletes every owned list (adjacent runs in one call) on the device, the calling thread's when null.
  virtual bool ReleaseLists(CGL* device);
  virtual bool ContainsList(uint32_t id) const;
  virtual bool VerifyLists(CGL* device) const;
  virtual void SetOutputCount(int count) { m_outputCount = count; }
  virtual int GetOutputCount() const { return m_outputCount; }
  virtual int GetListsPerField() const { return m_listsPerField; }

  // The runs as (first, count), in id order.
  std::vector<std::pair<uint32_t, uint32_t>> Runs() const;

protected:
  std::vector<std::pair<uint32_t, uint32_t>> MergedRuns() const;

  std::map<uint32_t, uint32_t> m_runs;  // first id -> count
  int m_listsPerField = 1;
  int m_outputCount = 1;
};

// One field: (output key, display list) pairs.
struct VlmPair {
  uint32_t key = 0;
  uint32_t list = 0;
};
class CVlmField {
public:
  CVlmField(int count, const VlmPair* pairs) : m_pairs(pairs, pairs + count) {}
  int Count() const { return int(m_pairs.size()); }
  VlmPair* Pairs() { return m_pairs.data(); }
  const VlmPair* Pairs() const { return m_pairs.data(); }

private:
  std::vector<VlmPair> m_pairs;
};

class CVlmFieldList {
public:
  void Append(const VlmPair* pairs, int count) { m_fields.push_back(std::make_unique<CVlmField>(count, pairs)); }
  void Clear() { m_fields.clear(); }
  bool Empty() const { return m_fields.empty(); }
  size_t Size() const { return m_fields.size(); }
  CVlmField* Last() const { return m_fields.empty() ? nullptr : m_fields.back().get(); }
  CVlmField* At(size_t i) const { return m_fields[i].get(); }

private:
  std::vector<std::unique_ptr<CVlmField>> m_fields;
};

// The field animation of the Quon board, played through the render device.
class CVlmAnimation : public CAnimation {
public:
  static constexpr uint32_t kChainFlag = 0x02;
  static constexpr uint32_t kCreatedFlag = 0x08;
  static constexpr uint32_t kSegmentFlag = 0x40;
  static constexpr uint32_t kPlayFlag = 0x80;
  static constexpr int kPlayWords = 13;

  CVlmAnimation(int listsPerField, int outputCount);
  ~CVlmAnimation() override;

  bool Create(int createArg, CGL* device);
  bool AllocateFields(int fieldCount, uint32_t* firstList, CGL* device);
  uint32_t ListIdFor(int k) const;
  bool AddField(int count, const VlmPair* pairs, CGL* device, bool own);
  bool AddFieldFromArray(int count, const uint32_t* lists, uint32_t key, CGL* device, bool own);
  bool AppendLastField(CGL* device, CVlmAnimation* source, bool pad);
  bool Finish(CGL* device);
  bool SendFields(CGL* device);
  bool AddVideoFields(unsigned count, unsigned* counts, void** arrays, void* extra, CGL* device);

  bool Reset(CGL* device) override;
  bool Play(CGL* device) override;
  bool Stop(CGL* device) override;
  bool Wait(DWORD milliseconds) override;
  bool IsDone() const;
  bool DeleteFields(CGL* device);
  bool DeleteBoardFields(CGL* device);
  void SetDeferDeleteTextures(bool on, CGL* device);
  void ClearChain(int32_t start);
  void SetChain(void* handle);
  void SetPlayFlag(bool on);
  void SetStartBias(int32_t frames) { m_play[6] = uint32_t(frames); }

  void* BoardAnimation() const { return m_boardAnim; }
  HANDLE EndEvent() const { return m_event; }
  const std::string& EventName() const { return m_eventName; }
  int FieldCount() const { return m_fieldCount; }
  int AllocatedFields() const { return m_allocatedFields; }
  bool IsSent() const { return m_sent; }
  bool IsPlaying() const { return m_playing; }
  const uint32_t* PlayRecord() const { return m_play; }
  const CVlmFieldList& Fields() const { return m_fields; }

private:
  void ResetPlayRecord(bool keepFlags);
  void UpdateFieldWord();

  CVlmFieldList m_fields;
  bool m_sent = false;
  void* m_context = nullptr;
  void* m_boardAnim = nullptr;
  std::string m_eventName;
  HANDLE m_event = nullptr;
  int m_createArg = 0;
  int m_fieldCount = 0;
  uint32_t m_firstList = 0;
  int m_allocatedFields = INT_MAX;
  bool m_playing = false;
  uint32_t m_play[kPlayWords] = {};
  bool m_deferDelete = false;
};

// Animations that are stopped and waited for together; owned when cleared with deletion.
class CVlmAnimList {
public:
  virtual ~CVlmAnimList();
  virtual bool StopAll(CGL* device);
  virtual bool StopAndClear(CGL* device);
  virtual void Clear(bool deleteThem);
  virtual bool AllDone() const;
  virtual bool WaitAll(DWORD milliseconds) const;

  std::vector<CVlmAnimation*>& Items() { return m_items; }
  const std::vector<CVlmAnimation*>& Items() const { return m_items; }

private:
  std::vector<CVlmAnimation*> m_items;
};

// The buffer-filling animation a board context plays when it fills its board buffers: a field
// animation on the Quon board. Its wait steps the board one field at a time and gives up after four
// times its fields and eight more, so a board that never ends the run cannot hold its caller forever.
class CBoardFillAnimation : public IBoardFieldAnimation {
public:
  CBoardFillAnimation(int listsPerField, int outputCount);
  bool Create(int createArg, int unused, void* data) override;
  // The lists stay the caller's: the context deletes them after the run.
  bool AddField(int count, const BoardFieldPair* pairs, CGL* device, bool last) override;
  bool Start(CGL* device) override;
  bool WaitUntilDone(unsigned milliseconds) override;
  void ClearChain(int handle) override { m_animation.ClearChain(handle); }
  // The field steps the last wait took.
  int WaitedFields() const { return m_waitedFields; }
  const CVlmAnimation& Animation() const { return m_animation; }

private:
  CVlmAnimation m_animation;
  CGL* m_device = nullptr;
  int m_waitedFields = 0;
};

// Points the board contexts' buffer filling at CBoardFillAnimation (false: none again).
void InstallBoardFillAnimation(bool on);

// Reads the board's errors after a step and shows each (at most 20) to the operator through the prompt;
// true when at least one was shown, or when the device has no current context.
bool CheckBoardAnimationError(const char* tag, CGL* device);
constexpr const char* kBoardAnimationErrorCaption = "Quon Animation Error!";
constexpr const char* kBoardOutOfMemoryText = "Animation Out of Memory!\nPlease Exit Kesto and Restart Drivers";
constexpr const char* kBoardCannotCompleteText = "Animation Cannot Complete!";

// What an animation error asks of the program: stop the canvas sending its scene to the board, and show
// the message on the user-interface thread without making the board's thread wait for the operator.
// Without a poster the message goes straight to the prompt.
using BoardDownloadStopper = void (*)();
void SetBoardDownloadStopper(BoardDownloadStopper stopper);
using BoardErrorPoster = void (*)(const std::string& text, const std::string& caption);
void SetBoardErrorPoster(BoardErrorPoster poster);

}  // namespace kesto
