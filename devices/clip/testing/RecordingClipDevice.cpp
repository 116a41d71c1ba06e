/*
 * Answers clip operations from preset values while recording the calls in the order they arrive.
 * Each operation defined here first appends its entry through Note and then takes its answer from
 * m_answers: commands by way of Command, queries straight from their own field. The kind and
 * ability questions answered inline in the header leave no entry. m_lock guards the journal alone,
 * so set the answers before other threads start calling.
 */
#include "devices/clip/testing/RecordingClipDevice.h"

namespace kesto::testing {

std::vector<ClipCall> CRecordingClipDevice::Journal() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_journal;
}

std::vector<ClipCall> CRecordingClipDevice::JournalOf(const std::string& op) const {
  std::vector<ClipCall> calls;
  // Journal returns a copy, so the filter runs without the lock and does not see calls that arrive
  // meanwhile.
  for (const ClipCall& call : Journal()) {
    if (call.op == op) calls.push_back(call);
  }
  return calls;
}

void CRecordingClipDevice::ClearJournal() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_journal.clear();
}

void CRecordingClipDevice::Note(ClipCall call) {
  // The lock must end with this method: GetTrimOut can lead to GetDuration on the same thread, and
  // a std::mutex may not be locked twice by one thread.
  std::lock_guard<std::mutex> lock(m_lock);
  m_journal.push_back(std::move(call));
}

bool CRecordingClipDevice::Command(const std::string& op, std::vector<int> args, std::string text) {
  Note({op, std::move(args), std::move(text)});
  // An entry for this name wins over the general result. The call is already in the journal by
  // now, so refused commands show up there too.
  auto found = m_answers.results.find(op);
  return found != m_answers.results.end() ? found->second : m_answers.result;
}

bool CRecordingClipDevice::Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame,
                                int keyDelay, int audioDelay) {
  return Command("Load", {dev, flags, inFrame, outFrame, thirdFrame, keyDelay, audioDelay}, clip);
}
bool CRecordingClipDevice::Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool loop) {
  return Command("Play", {dev, firstFrame, lastFrame, thirdFrame, loop ? 1 : 0});
}
bool CRecordingClipDevice::PreRoll(int dev, int firstFrame, int lastFrame, int thirdFrame) {
  return Command("PreRoll", {dev, firstFrame, lastFrame, thirdFrame});
}
bool CRecordingClipDevice::Record(int dev, int firstFrame, int lastFrame, int thirdFrame) {
  return Command("Record", {dev, firstFrame, lastFrame, thirdFrame});
}
bool CRecordingClipDevice::Stop(int dev) { return Command("Stop", {dev}); }
bool CRecordingClipDevice::Jog(int dev, int speed) { return Command("Jog", {dev, speed}); }
bool CRecordingClipDevice::FastFwd(int dev) { return Command("FastFwd", {dev}); }
bool CRecordingClipDevice::Rewind(int dev) { return Command("Rewind", {dev}); }
bool CRecordingClipDevice::StepForward(int dev) { return Command("StepForward", {dev}); }
bool CRecordingClipDevice::StepBack(int dev) { return Command("StepBack", {dev}); }
bool CRecordingClipDevice::SetTimeCode(int dev, int frame) { return Command("SetTimeCode", {dev, frame}); }
int CRecordingClipDevice::GetTimeCode(int dev) {
  Note({"GetTimeCode", {dev}});
  return m_answers.timecode;
}
bool CRecordingClipDevice::IsConnected(int dev) {
  Note({"IsConnected", {dev}});
  return m_answers.connected;
}
bool CRecordingClipDevice::Clear(int dev) { return Command("Clear", {dev}); }
bool CRecordingClipDevice::Browse(std::string& path) {
  // The incoming path is journaled before it can be overwritten; with no choice set, the caller's
  // text stays as it was.
  Note({"Browse", {}, path});
  if (m_answers.browseResult.empty()) return false;
  path = m_answers.browseResult;
  return true;
}
bool CRecordingClipDevice::Configure(int* dev) {
  // The journal gets the number as it came in, or -1 for a null pointer. A refused Configure
  // leaves the caller's number alone.
  bool result = Command("Configure", {dev != nullptr ? *dev : -1});
  if (result && dev != nullptr && m_answers.configuredDevice != -1) *dev = m_answers.configuredDevice;
  return result;
}
void CRecordingClipDevice::GetClipTitle(std::string& title) {
  Note({"GetClipTitle", {}});
  title = m_answers.clipTitle;
}
int CRecordingClipDevice::GetDuration() {
  Note({"GetDuration", {}});
  return m_answers.duration;
}
int CRecordingClipDevice::GetTrimIn() {
  Note({"GetTrimIn", {}});
  return m_answers.trimIn;
}
int CRecordingClipDevice::GetTrimOut() {
  Note({"GetTrimOut", {}});
  // Without a preset the base class asks the virtual GetDuration, which adds a second journal
  // entry; a duration of 250 gives 249.
  return m_answers.trimOut ? *m_answers.trimOut : CAllHardware::GetTrimOut();
}
bool CRecordingClipDevice::GetLoop() {
  Note({"GetLoop", {}});
  return m_answers.loop;
}
bool CRecordingClipDevice::SetLoopIn(int frame) { return Command("SetLoopIn", {frame}); }
int CRecordingClipDevice::GetPortCount(int dev) {
  Note({"GetPortCount", {dev}});
  return m_answers.portCount;
}
int CRecordingClipDevice::GetActivePort(int dev) {
  Note({"GetActivePort", {dev}});
  return m_answers.activePort;
}
bool CRecordingClipDevice::SelectPort(int dev, int port) { return Command("SelectPort", {dev, port}); }
HRESULT CRecordingClipDevice::TimelineAdd() {
  Note({"TimelineAdd", {}});
  return m_answers.timelineAdd;
}
HRESULT CRecordingClipDevice::GetClipData(CClipData* clip) {
  // Only the pointer is kept. The clip data is neither read nor filled in, so comparing entries
  // compares addresses.
  Note({"GetClipData", {}, {}, clip});
  return m_answers.getClipData;
}
HRESULT CRecordingClipDevice::SetClipData(CClipData* clip) {
  Note({"SetClipData", {}, {}, clip});
  return m_answers.setClipData;
}
int CRecordingClipDevice::GetDeviceState(int dev) {
  Note({"GetDeviceState", {dev}});
  return m_answers.deviceState;
}
bool CRecordingClipDevice::VerifyFile(const std::string& path) { return Command("VerifyFile", {}, path); }
// The journal holds ints, and braces refuse an implicit narrowing from uint32_t, hence the cast.
bool CRecordingClipDevice::Shutdown(uint32_t timeoutMs) { return Command("Shutdown", {int(timeoutMs)}); }
bool CRecordingClipDevice::Start(uint32_t timeoutMs) { return Command("Start", {int(timeoutMs)}); }

}  // namespace kesto::testing
