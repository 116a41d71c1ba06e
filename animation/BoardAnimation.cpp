/*
 * Collects video fields in host memory, sends them to the board in one call and plays them there,
 * with an event marking the end. The usual path is Create or AllocateFields, then AddField per
 * field, then Play, which runs Finish to pad and send what was collected; Wait or IsDone then
 * watch the event. Reset deletes the board animation and the owned display lists and empties the
 * field table. CAnimation tracks which lists are owned, CVlmAnimList handles several animations
 * together, and CBoardFillAnimation adapts one animation to the interface the board contexts use.
 */
#include "animation/BoardAnimation.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/Prompt.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

// Both hooks are atomic, so they can be installed on one thread while another is checking errors.
// Null is a valid state: no stopper is called, and messages go to the prompt.
std::atomic<BoardDownloadStopper> g_downloadStopper{nullptr};
std::atomic<BoardErrorPoster> g_errorPoster{nullptr};

// Animation calls default to the Quon device, display list calls to the calling thread's device.
// Either lookup may still give null, so callers test the result.
CGL* QuonOr(CGL* device) { return device ? device : GL(kQuonDevice); }
CGL* ThreadOr(CGL* device) { return device ? device : GL(kThreadType); }

constexpr GLenum kOutOfMemory = 0x505;
// Bounds the loop in CheckBoardAnimationError, which would otherwise never end on a device that
// keeps returning an error.
constexpr int kMaxShownErrors = 20;

}  // namespace

void SetBoardDownloadStopper(BoardDownloadStopper stopper) { g_downloadStopper.store(stopper); }
void SetBoardErrorPoster(BoardErrorPoster poster) { g_errorPoster.store(poster); }

bool CheckBoardAnimationError(const char* tag, CGL* device) {
  (void)tag;
  device = QuonOr(device);
  // A missing device or context counts as an error, so AddField refuses the field and SendFields
  // and Play report failure.
  if (device == nullptr || device->GetCurrentContext() == nullptr) return true;
  int shown = 0;
  for (GLenum error = device->GetError(); error != 0 && shown < kMaxShownErrors; error = device->GetError()) {
    // The stopper runs before the message is shown, since the prompt can hold this thread until
    // the operator answers.
    if (BoardDownloadStopper stop = g_downloadStopper.load()) stop();
    const char* text = error == kOutOfMemory ? kBoardOutOfMemoryText : kBoardCannotCompleteText;
    if (BoardErrorPoster post = g_errorPoster.load())
      post(text, kBoardAnimationErrorCaption);
    else
      AskUser(text, kBoardAnimationErrorCaption, MB_OK | MB_ICONERROR);
    ++shown;
  }
  return shown > 0;
}

// ---- runs ------------------------------------------------------------------------------------------

bool CAnimation::AddRun(uint32_t first, uint32_t count) {
  // List id 0 is refused because GenLists returns it on failure.
  if (first == 0 || count == 0) return false;
  // A single list that is already owned is accepted without a second run, so it is not deleted
  // twice. Longer runs are refused only when one with the same first id exists, so callers must
  // not pass runs that overlap.
  if (count == 1 && ContainsList(first)) return true;
  return m_runs.emplace(first, count).second;
}

// Cuts one id out of its run and keeps what lies on either side: removing 12 from the run (10, 5)
// leaves (10, 2) and (13, 2).
bool CAnimation::RemoveList(uint32_t id) {
  for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
    // Copied before the erase, which invalidates the iterator and the entry it points to.
    const uint32_t first = it->first, count = it->second;
    if (id < first || id >= first + count) continue;
    m_runs.erase(it);
    if (id > first) m_runs.emplace(first, id - first);
    if (id + 1 < first + count) m_runs.emplace(id + 1, first + count - id - 1);
    return true;
  }
  return false;
}

bool CAnimation::ContainsList(uint32_t id) const {
  for (const auto& [first, count] : m_runs)
    if (id >= first && id < first + count) return true;
  return false;
}

std::vector<std::pair<uint32_t, uint32_t>> CAnimation::Runs() const { return {m_runs.begin(), m_runs.end()}; }

// Joins runs that touch, so that (10, 2) and (12, 3) become (10, 5). This relies on the map's
// ascending id order, because each run is compared only with the one before it.
std::vector<std::pair<uint32_t, uint32_t>> CAnimation::MergedRuns() const {
  std::vector<std::pair<uint32_t, uint32_t>> merged;
  for (const auto& [first, count] : m_runs) {
    if (!merged.empty() && merged.back().first + merged.back().second == first)
      merged.back().second += count;
    else
      merged.emplace_back(first, count);
  }
  return merged;
}

bool CAnimation::ReleaseLists(CGL* device) {
  if (m_runs.empty()) return false;
  device = ThreadOr(device);
  for (const auto& [first, count] : MergedRuns())
    if (first != 0 && count > 0 && device) device->DeleteLists(first, GLsizei(count));
  // The runs are dropped after the deletion, so a second call finds nothing and returns false.
  m_runs.clear();
  return true;
}

bool CAnimation::VerifyLists(CGL* device) const {
  // Owning no lists counts as not verified, the same answer as for a list the device does not
  // know.
  if (m_runs.empty()) return false;
  device = ThreadOr(device);
  if (!device) return false;
  for (const auto& [first, count] : MergedRuns())
    for (uint32_t id = first; id < first + count; ++id)
      if (!device->IsList(id)) return false;
  return true;
}

// ---- the Quon animation ----------------------------------------------------------------------------

CVlmAnimation::CVlmAnimation(int listsPerField, int outputCount) : CAnimation(listsPerField, outputCount) {
  // The object's address makes the name unique among live animations in the process. The longest
  // form, 14 characters, 16 hex digits and a bracket, just fits the 31 characters kept.
  char name[40];
  std::snprintf(name, sizeof name, "CVlmAnimation(%lX)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  m_eventName = std::string(name).substr(0, 31);
  // A manual-reset event stays signaled after the run, so IsDone and Wait can both see the end
  // without consuming it; ResetEvent clears it.
  m_event = CreateEventA(nullptr, TRUE, FALSE, m_eventName.c_str());
  ResetPlayRecord(false);
}

CVlmAnimation::~CVlmAnimation() {
  // Reset must run before CloseHandle because it resets the event when a board animation exists.
  // The base destructor releases no lists, so that has to happen here.
  Reset(nullptr);
  if (m_event) CloseHandle(m_event);
  m_eventName.clear();
  m_fields.Clear();
  ReleaseLists(nullptr);
}

// Clears the record passed to AnimPlay and sets words 1 and 5 to 1. With keepFlags the flag word,
// word 2, survives, which DeleteFields needs because its board animation stays in place.
void CVlmAnimation::ResetPlayRecord(bool keepFlags) {
  const uint32_t flags = m_play[2];
  std::memset(m_play, 0, sizeof m_play);
  m_play[1] = 1;
  m_play[5] = 1;
  if (keepFlags) m_play[2] = flags;
}

void CVlmAnimation::UpdateFieldWord() {
  // Stores the largest odd number not above the field count: 5 gives 5 and 6 gives 5. AddField
  // calls this after counting the field, so the count is at least 1; a count of 0 would wrap to
  // 4294967295.
  m_play[4] = uint32_t(m_fieldCount % 2 == 1 ? m_fieldCount : m_fieldCount - 1);
}

// Expects a new object or one that was Reset: the old handle is overwritten, and collected fields
// and owned lists are left as they are. The context current now is stored and used for the later
// board calls.
bool CVlmAnimation::Create(int createArg, CGL* device) {
  device = QuonOr(device);
  if (!device) return false;
  m_context = device->GetCurrentContext();
  void* handle = device->CreateAnimation(m_context, static_cast<unsigned long>(createArg));
  // Both null and -1 are taken as a failed creation.
  if (handle == nullptr || handle == reinterpret_cast<void*>(intptr_t(-1))) {
    m_boardAnim = nullptr;
    return false;
  }
  m_boardAnim = handle;
  m_createArg = createArg;
  m_fieldCount = 0;
  // INT_MAX means no limit on the fields; AllocateFields replaces it with the size of its block.
  m_allocatedFields = INT_MAX;
  m_firstList = 0;
  ResetPlayRecord(false);
  m_play[2] = kCreatedFlag | (device->SegmentFrame() ? kSegmentFlag : 0);
  return true;
}

bool CVlmAnimation::AllocateFields(int fieldCount, uint32_t* firstList, CGL* device) {
  if (!Create(10, device)) return false;
  m_allocatedFields = fieldCount;
  CGL* lists = ThreadOr(device);
  // Reserves one block of consecutive ids for all fields: 30 fields of 4 lists take 120 ids.
  // ListIdFor computes ids from this layout.
  m_firstList = lists ? lists->GenLists(GLsizei(fieldCount * m_listsPerField)) : 0;
  if (m_firstList == 0) {
    Reset(device);
    // Reset leaves this limit alone, so it is put back here.
    m_allocatedFields = INT_MAX;
    return false;
  }
  AddRun(m_firstList, uint32_t(fieldCount * m_listsPerField));
  if (firstList) *firstList = m_firstList;
  return true;
}

// Gives the id of list k, counted from 1, for the field to be added next. With the block starting
// at 100, 4 lists per field and 2 fields added, k = 3 gives 100 + 8 + 2 = 110. It returns 0
// without a block, when the block is full or when k is out of range.
uint32_t CVlmAnimation::ListIdFor(int k) const {
  if (m_firstList == 0 || m_fieldCount >= m_allocatedFields || k < 1 || k > m_listsPerField) return 0;
  return m_firstList + uint32_t(m_fieldCount * m_listsPerField + k - 1);
}

// Copies the pairs into the field table; nothing reaches the board until SendFields. With own set,
// the animation also takes over the lists and will delete them, so the caller must not.
bool CVlmAnimation::AddField(int count, const VlmPair* pairs, CGL* device, bool own) {
  if (count <= 0 || pairs == nullptr) return false;
  // An error already pending on the board, or a missing context, refuses the field before anything
  // is recorded.
  if (CheckBoardAnimationError("AddField", QuonOr(device))) return false;
  if (own)
    for (int i = 0; i < count; ++i)
      if (!ContainsList(pairs[i].list)) AddRun(pairs[i].list, 1);
  m_fields.Append(pairs, count);
  ++m_fieldCount;
  UpdateFieldWord();
  return true;
}

bool CVlmAnimation::AddFieldFromArray(int count, const uint32_t* lists, uint32_t key, CGL* device, bool own) {
  if (count <= 0 || lists == nullptr) return false;
  std::vector<VlmPair> pairs;
  pairs.resize(size_t(count));
  for (int i = 0; i < count; ++i) pairs[size_t(i)] = {key, lists[i]};
  return AddField(count, pairs.data(), device, own);
}

bool CVlmAnimation::AppendLastField(CGL* device, CVlmAnimation* source, bool pad) {
  CVlmAnimation* from = source ? source : this;
  CVlmField* last = from->m_fields.Last();
  if (last == nullptr) return false;
  const std::vector<VlmPair> pairs(last->Pairs(), last->Pairs() + last->Count());
  // Taking a field from another animation moves the ownership of its lists here; without
  // RemoveList both animations would delete the same ids.
  if (source)
    for (const VlmPair& pair : pairs) source->RemoveList(pair.list);
  int copies = 1;
  if (pad) {
    const int step = std::max(1, 2 * m_outputCount);
    // With 2 outputs the step is 4, so 6 fields get 2 copies and end at 8, while 8 fields get 4
    // copies and end at 12. Finish avoids the second case by testing the remainder first.
    copies = step - m_fieldCount % step;  // a full multiple when already aligned
  }
  for (int i = 0; i < copies; ++i)
    if (!AddField(int(pairs.size()), pairs.data(), device, source != nullptr)) return false;
  return true;
}

bool CVlmAnimation::Finish(CGL* device) {
  // The flag keeps a repeated Play from sending the same fields twice. It is set only after a
  // successful send, so a failed one can be tried again.
  if (m_sent) return true;
  const int step = std::max(1, 2 * m_outputCount);
  if (m_fieldCount % step != 0 && !AppendLastField(device, nullptr, true)) return false;
  if (!SendFields(device)) return false;
  m_sent = true;
  return true;
}

// Sends the whole table in one call: counts[i] is the number of pairs in field i and arrays[i]
// points at them. The pointers lead into m_fields, which must not change during the call.
bool CVlmAnimation::SendFields(CGL* device) {
  if (m_fields.Empty()) return false;
  device = ThreadOr(device);
  if (!device) return false;
  std::vector<unsigned> counts;
  std::vector<void*> arrays;
  for (size_t i = 0; i < m_fields.Size(); ++i) {
    counts.push_back(unsigned(m_fields.At(i)->Count()));
    arrays.push_back(m_fields.At(i)->Pairs());
  }
  device->AnimAddFields(m_context, m_boardAnim, unsigned(counts.size()), counts.data(), arrays.data());
  return !CheckBoardAnimationError("AddFields", device);
}

bool CVlmAnimation::AddVideoFields(unsigned count, unsigned* counts, void** arrays, void* extra, CGL* device) {
  device = QuonOr(device);
  // These fields bypass m_fields and m_fieldCount, so Finish neither pads nor counts them.
  if (device) device->AnimAddVideoFields(m_context, m_boardAnim, count, counts, arrays, extra);
  return true;
}

bool CVlmAnimation::Play(CGL* device) {
  device = QuonOr(device);
  if (!device || !Finish(device)) return false;
  // Cleared before the start: a signal left from the last run would end Wait at once, and clearing
  // it after AnimPlay could lose the end of a short run.
  ResetEvent(m_event);
  m_playing = true;
  unsigned long timecode = 0;
  const bool chained = (m_play[2] & kChainFlag) != 0;
  if ((chained && m_play[0] != 0) || m_play[0] == uint32_t(-1)) device->GetTimeCode(m_context, &timecode);
  if (m_play[6] != 0) {
    // The bias is stored unsigned, and the cast restores a negative one. The biased time code
    // becomes the start in word 0, the chain flag is dropped, and the bias is cleared so that it
    // serves one Play only.
    device->BiasTimeCode(&timecode, long(int32_t(m_play[6])));
    m_play[0] = uint32_t(timecode);
    m_play[2] &= ~kChainFlag;
    m_play[6] = 0;
  }
  // Widening character by character is enough because the event name holds only ASCII.
  std::u16string name(m_eventName.begin(), m_eventName.end());
  device->AnimPlay(m_context, m_boardAnim, m_play, reinterpret_cast<const WCHAR*>(name.c_str()));
  return !CheckBoardAnimationError("Start", device);
}

bool CVlmAnimation::Stop(CGL* device) {
  device = QuonOr(device);
  // The board animation and its fields stay in place. Stop does not signal the event itself;
  // clearing m_playing is what makes a later Wait return true.
  if (device) device->AnimFieldIncrement(m_context, m_boardAnim, 0);
  m_playing = false;
  return true;
}

bool CVlmAnimation::Wait(DWORD milliseconds) {
  DWORD waited = 0;
  for (;;) {
    if (!m_playing) return true;
    // Waits in slices of at most 16 ms and checks m_playing before each: a 40 ms wait runs as 16,
    // 16 and 8, then returns false. With 0 it polls the event once. An animation that is not
    // playing returns true at once.
    const DWORD slice = milliseconds == INFINITE ? 16 : std::min<DWORD>(16, milliseconds - waited);
    const DWORD result = WaitForSingleObject(m_event, slice);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return true;
    if (result == WAIT_FAILED) return false;
    if (milliseconds != INFINITE) {
      waited += slice;
      if (waited >= milliseconds) return false;
    }
  }
}

// Looks only at the event, so it is false before the first run has ended, where Wait would return
// true.
bool CVlmAnimation::IsDone() const { return WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0; }

bool CVlmAnimation::Reset(CGL* device) {
  if (!m_boardAnim && !m_deferDelete && m_runs.empty() && m_fields.Empty()) return true;
  device = QuonOr(device);
  if (m_boardAnim) {
    // The board animation goes before its lists, because its fields refer to them.
    if (device) device->DeleteAnimation(m_context, m_boardAnim);
    m_boardAnim = nullptr;
    ResetEvent(m_event);
  }
  if (m_deferDelete) {
    if (device) device->DeferDeleteTextures(false);
    m_deferDelete = false;
  }
  ReleaseLists(device);
  ResetPlayRecord(false);
  m_fieldCount = 0;
  m_sent = false;
  m_fields.Clear();
  return true;
}

// Empties the animation but keeps the board handle and the flags, so new fields can be added
// without another Create.
bool CVlmAnimation::DeleteFields(CGL* device) {
  device = QuonOr(device);
  if (device) device->AnimDeleteFields(m_context, m_boardAnim);
  ReleaseLists(device);
  ResetPlayRecord(true);
  m_fieldCount = 0;
  m_sent = false;
  m_fields.Clear();
  return true;
}

bool CVlmAnimation::DeleteBoardFields(CGL* device) {
  device = QuonOr(device);
  if (device) device->AnimDeleteFields(m_context, m_boardAnim);
  // The field table in memory is kept, and clearing m_sent makes the next Finish send it again.
  m_sent = false;
  return true;
}

void CVlmAnimation::SetDeferDeleteTextures(bool on, CGL* device) {
  // Remembered so that Reset can switch the deferral off again.
  m_deferDelete = on;
  device = QuonOr(device);
  if (device) device->DeferDeleteTextures(on);
}

// Word 0 has two uses: with the chain flag clear it is a start value, with the flag set it comes
// from the handle given to SetChain. Create rewrites the record, so these setters belong between
// Create and Play.
void CVlmAnimation::ClearChain(int32_t start) {
  m_play[2] &= ~kChainFlag;
  m_play[0] = uint32_t(start);
}

void CVlmAnimation::SetChain(void* handle) {
  m_play[2] |= kChainFlag;
  m_play[0] = uint32_t(reinterpret_cast<uintptr_t>(handle));
}

void CVlmAnimation::SetPlayFlag(bool on) {
  if (on)
    m_play[2] |= kPlayFlag;
  else
    m_play[2] &= ~kPlayFlag;
}

// ---- lists of animations ---------------------------------------------------------------------------

CVlmAnimList::~CVlmAnimList() {
  // The list deletes its animations on destruction; a caller that wants to keep them must call
  // Clear(false) first. They are stopped before they are deleted.
  StopAll(nullptr);
  Clear(true);
}

bool CVlmAnimList::StopAll(CGL* device) {
  if (m_items.empty()) return false;
  for (CVlmAnimation* animation : m_items)
    if (!animation->IsDone()) animation->Stop(device);
  return true;
}

bool CVlmAnimList::StopAndClear(CGL* device) {
  StopAll(device);
  Clear(true);
  return true;
}

void CVlmAnimList::Clear(bool deleteThem) {
  if (deleteThem)
    for (CVlmAnimation* animation : m_items) delete animation;
  m_items.clear();
}

bool CVlmAnimList::AllDone() const {
  // An empty list counts as done, in agreement with WaitAll.
  return std::all_of(m_items.begin(), m_items.end(), [](CVlmAnimation* a) { return a->IsDone(); });
}

bool CVlmAnimList::WaitAll(DWORD milliseconds) const {
  if (m_items.empty()) return true;
  std::vector<HANDLE> events;
  for (CVlmAnimation* animation : m_items) events.push_back(animation->EndEvent());
  // Waits until every event is signaled. Unlike Wait it ignores m_playing, so an animation that
  // was never played holds it until the timeout.
  const DWORD result = WaitForMultipleObjects(DWORD(events.size()), events.data(), TRUE, milliseconds);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
}

// ---- the board contexts' buffer filling -------------------------------------------------------------

CBoardFillAnimation::CBoardFillAnimation(int listsPerField, int outputCount)
    : m_animation(std::max(1, listsPerField), std::max(1, outputCount)) {}

bool CBoardFillAnimation::Create(int createArg, int /*unused*/, void* /*data*/) {
  return m_animation.Create(createArg, nullptr);
}

bool CBoardFillAnimation::AddField(int count, const BoardFieldPair* pairs, CGL* device, bool /*last*/) {
  if (count <= 0 || pairs == nullptr) return false;
  std::vector<VlmPair> field(static_cast<size_t>(count));
  // The buffer number becomes the output key of the pair.
  for (int i = 0; i < count; ++i) field[size_t(i)] = {uint32_t(pairs[i].buffer), pairs[i].list};
  return m_animation.AddField(count, field.data(), device, false);
}

bool CBoardFillAnimation::Start(CGL* device) {
  // Kept so that WaitUntilDone steps the same board the run was started on.
  m_device = QuonOr(device);
  return m_animation.Play(m_device);
}

bool CBoardFillAnimation::WaitUntilDone(unsigned milliseconds) {
  m_waitedFields = 0;
  if (m_animation.Wait(0)) return true;
  CGL* board = m_device ? m_device : GL(kQuonDevice);
  // FieldCount includes the padding that Finish added: 10 fields allow 48 steps.
  const int limit = 4 * m_animation.FieldCount() + 8;
  void* context = board ? board->GetCurrentContext() : nullptr;
  while (m_waitedFields < limit) {
    // The time limit is used only here, when the board cannot be stepped. An unlimited wait
    // becomes a single poll, so it cannot block forever.
    if (!board || !context) return m_animation.Wait(milliseconds == unsigned(-1) ? 0 : milliseconds);
    board->WaitForField(1, context);
    ++m_waitedFields;
    if (m_animation.Wait(0)) return true;
  }
  return false;
}

void InstallBoardFillAnimation(bool on) {
  if (!on) {
    gl::SetBoardAnimationFactory(nullptr);
    return;
  }
  // Channels become lists per field and the board count becomes the output count, so 2 boards pad
  // the run to a multiple of 4 fields.
  gl::SetBoardAnimationFactory([](int channels, int boardCount) -> std::unique_ptr<IBoardFieldAnimation> {
    return std::make_unique<CBoardFillAnimation>(channels, boardCount);
  });
}

}  // namespace kesto
