/*
 * Runs a playlist on a worker thread, playing each cued line and then preparing the line that
 * follows it. Initialize takes over the start record and the grid's line pointers, and only then
 * should Resume let Run go. Run repeats RunStep until the stop event is set or the run mode is 0.
 * Within a step, StepLine plays what is already cued, moves on with AdvanceLine, lets ExecuteLine
 * act on the new line's control text, and cues it with CueLine. The line list, the current index
 * and the step's start index are shared with other threads under one lock, and the window and grid
 * are reached by messages.
 */
#include "playlist/PlayListExecutor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/Prompt.h"
#include "platform/Worker.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListTimeCode.h"
#include "playlist/PlayListWaitParams.h"
#include "playlist/PlayListWaits.h"

namespace kesto {
namespace {

constexpr int32_t kLastLine = kPlayListLineCount - 1;
// Marks a loop without a countdown. AdvanceLine tests for it before it decrements, so the value
// stays as it is through each pass.
constexpr int32_t kEndlessLoop = -10;
// The pause between two checks for the end of a played scene. A stop ends the pause at once,
// because the stop event is what the pause waits on.
constexpr DWORD kSceneWatchMs = 16;
constexpr DWORD kStopLimitMs = 10000;

// Both scans stop where they meet, so text of blanks only gives an empty string. The casts to
// uint8_t matter: isspace is undefined for negative char values.
std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(uint8_t(text[first]))) ++first;
  while (last > first && std::isspace(uint8_t(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

bool SameNoCase(const std::string& a, const char* b) {
  const std::string other = b;
  // The sizes are compared first because this form of std::equal reads as many characters from the
  // second string as the first one has.
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

bool AllDigits(const std::string& text) {
  // Empty text must be refused by its own test, since all_of is true for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(uint8_t(c)); });
}

// The loop parameter "line,count"; false without a comma.
bool ParseLoop(const std::string& parameter, int32_t* lineNumber, int32_t* count) {
  // For example "12,3" gives line number 12 and count 3. atoi turns a part without digits into 0,
  // and BeginLoop takes a count of 0 as endless.
  const size_t comma = parameter.find(',');
  if (comma == std::string::npos) return false;
  *lineNumber = std::atoi(parameter.substr(0, comma).c_str());
  *count = std::atoi(parameter.substr(comma + 1).c_str());
  return true;
}

// A manual-reset event that starts unsignalled: once set it stays set, so a wait that begins late
// still sees it. The caller has to close the handle.
HANDLE NamedEvent(const char* name) { return CreateEvent(nullptr, TRUE, FALSE, name); }

std::mutex g_windowsLock;
std::vector<IPlayListWindow*> g_windows;

}  // namespace

// The list holds plain pointers and owns nothing, so a window has to unregister before it is
// destroyed. A null pointer or a second registration changes nothing.
void RegisterPlayListWindow(IPlayListWindow* window) {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  if (window && std::find(g_windows.begin(), g_windows.end(), window) == g_windows.end()) g_windows.push_back(window);
}

void UnregisterPlayListWindow(IPlayListWindow* window) {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
}

IPlayListWindow* FirstPlayListWindow() {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  return g_windows.empty() ? nullptr : g_windows.front();
}

CPlayListExecutor::CPlayListExecutor() {
  // The thread is made suspended, which leaves time for Initialize to fill the members that Run
  // reads without a lock. It begins to run with Resume.
  m_thread = CreateWorkerThread([this]() -> DWORD { return Run(); }, true);
}

CPlayListExecutor::~CPlayListExecutor() {
  if (m_thread) {
    if (!HasEnded()) {
      // Never started or still running: it ends through its stop event.
      if (m_stopEvent) SetEvent(m_stopEvent);
      StopWorkerThread(m_thread, m_stopEvent, kStopLimitMs);
    }
    CloseHandle(m_thread);
  }
  // Closes the current wait event if it is owned. This and the abandoned events come after the
  // thread has been dealt with, because the run uses these handles until its end.
  SetWaitEvent(INVALID_HANDLE_VALUE);
  for (HANDLE event : m_abandoned) CloseHandle(event);
}

void CPlayListExecutor::Initialize(std::unique_ptr<PlayListStartRecord> start) {
  // Without a record the executor stays uninitialised. Run then skips its loop and only posts that
  // it has ended.
  if (!start) return;
  m_grid = start->grid;
  std::vector<CPlayListLine*> lines;
  if (m_grid) {
    CPlayListLine* line = nullptr;
    // Rows are read until the grid refuses one. The run keeps its own list of pointers, while the
    // line objects themselves stay shared with the grid.
    for (int32_t row = 0; m_grid->GetLine(row, &line); ++row) lines.push_back(line);
  }
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines = std::move(lines);
    m_current = m_stepStart = start->startLine;
  }
  m_stopEvent = start->stopEvent;
  m_window = start->window;
  m_mainFrame = start->mainFrame;
  m_frameRate = start->frameRate;
  m_runMode.store(start->runMode);
  m_timecodeOffset = start->timecodeOffset;
  m_waitEvent = INVALID_HANDLE_VALUE;
  // True only when there is a grid, which is why RunStep can use m_grid under this flag without
  // another test.
  m_channelCheck = m_grid && m_grid->HasDualOutputView();
  m_panelMode = PlayListHost().IsBoardPanelMode();
  m_initialised = true;
}

void CPlayListExecutor::Resume() {
  if (m_thread) ResumeThread(m_thread);
}

bool CPlayListExecutor::HasEnded() const { return !m_thread || WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0; }

CPlayListLine* CPlayListExecutor::LineAt(int32_t index) const {
  // The mutex is not recursive, so neither this method nor LineCount, Current or SetCurrent may be
  // called while m_lock is held. Code that already has the lock uses m_lines and m_current
  // directly.
  std::lock_guard<std::mutex> lock(m_lock);
  return index >= 0 && size_t(index) < m_lines.size() ? m_lines[size_t(index)] : nullptr;
}

int32_t CPlayListExecutor::LineCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return int32_t(m_lines.size());
}

int32_t CPlayListExecutor::Current() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_current;
}

int32_t CPlayListExecutor::GetCurrentLine() const { return Current(); }

void CPlayListExecutor::SetCurrent(int32_t index) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_current = index;
}

size_t CPlayListExecutor::LoopCount() const { return m_loops.size(); }

bool CPlayListExecutor::StopSignalled() const { return m_stopEvent && WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0; }

bool CPlayListExecutor::WaitDoneOrStop(HANDLE done) const {
  if (!m_stopEvent) return WaitForSingleObject(done, INFINITE) == WAIT_OBJECT_0;
  // The finished event comes first: when both are signalled, WaitForMultipleObjects reports the
  // lower index and the work counts as done. Without a stop event the wait can end only through
  // the finished event.
  const HANDLE both[2] = {done, m_stopEvent};
  return WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void CPlayListExecutor::PostToWindow(UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block) {
  if (m_window) PostMessage(m_window->GetReceiver(), message, wParam, lParam, std::move(block));
}

LRESULT CPlayListExecutor::SendToWindow(UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block) {
  // Unlike a post, this blocks the run until the window has handled the message. Without a window
  // the result is 0.
  return m_window ? SendMessage(m_window->GetReceiver(), message, wParam, lParam, std::move(block)) : 0;
}

void CPlayListExecutor::PostToGrid(UINT message, WPARAM wParam) {
  if (m_grid) PostMessage(m_grid->GetReceiver(), message, wParam, 0);
}

void CPlayListExecutor::SetWaitEvent(HANDLE event, bool owned) {
  // Closes the previous event only if it is owned, is a real handle and is not the very event
  // being set again. Passing INVALID_HANDLE_VALUE is therefore the way to release the current one.
  if (m_ownsWaitEvent && m_waitEvent != INVALID_HANDLE_VALUE && m_waitEvent != nullptr && m_waitEvent != event)
    CloseHandle(m_waitEvent);
  m_waitEvent = event;
  m_ownsWaitEvent = owned && event != INVALID_HANDLE_VALUE && event != nullptr;
}

void CPlayListExecutor::AbandonWaitEvent() {
  // The handle is kept open until the destructor, because the window's wait may still refer to it
  // after a stop. An event that is not owned is simply forgotten.
  if (m_ownsWaitEvent) m_abandoned.push_back(m_waitEvent);
  m_waitEvent = INVALID_HANDLE_VALUE;
  m_ownsWaitEvent = false;
}

void CPlayListExecutor::StopRun() {
  PostToGrid(plmsg::kSetTakeLine, 0);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_current;
  }
  m_runMode.store(0);
  if (m_stopEvent) SetEvent(m_stopEvent);
}

DWORD CPlayListExecutor::Run() {
  // The lines run unattended: what they ask of the program never waits for a person.
  RemoteRequestScope request;
  if (m_initialised) {
    // The stop event is tested before each step and the run mode after it, so a step that sets the
    // mode to 0 is the last one.
    while (!StopSignalled()) {
      RunStep();
      if (m_runMode.load() == 0) break;
    }
  }
  // Posted on each way out, including a run that was never initialised, so the window learns of
  // the end in all cases.
  PostToWindow(plmsg::kExecutorEnded, 0, 0);
  return 0;
}

void CPlayListExecutor::RunStep() {
  int32_t current = Current();
  CPlayListLine* line = LineAt(current);
  // A run past the last line of a shorter playlist ends as after "End".
  if (!line) {
    m_runMode.store(0);
    return;
  }
  if (m_channelCheck) {
    const std::string channel = line->FieldText(plcol::kChannel);
    const bool refused = channel == "1->2" || channel == "2->1" || (channel == "2" && !m_grid->HasMultipleChannels());
    if (refused) {
      // A refused line is passed by moving exactly one row. AdvanceLine is not used here, so loops
      // are not counted and unused rows are not skipped.
      SetCurrent(current + 1);
      PlayListHost().ShowStatusText("Specified channel configuration is not supported on this system");
      PostToGrid(plmsg::kSetTakeLine, WPARAM(current + 1));
      return;
    }
  }
  const int32_t number = line->lineNumber;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Notes where the pass begins, so that a real move of the current line can be told from a
      // shift made by RemoveLine, which lowers both indexes together.
      m_stepStart = m_current;
    }
    const int32_t result = StepLine(line);
    if (result == 0 || StopSignalled()) break;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_current < 0 || size_t(m_current) >= m_lines.size()) break;
    // Another pass follows only while the run stays on the same line. A first line is cued in one
    // pass and played in the next. That second pass moves m_current, which ends the loop.
    if (m_lines[size_t(m_current)]->lineNumber != number || m_current != m_stepStart) break;
    line = m_lines[size_t(m_current)];
  }
  PostToGrid(plmsg::kSetTakeLine, WPARAM(Current()));
}

int32_t CPlayListExecutor::StepLine(CPlayListLine* line) {
  if (!m_window) return 0;
  // A nonzero cue state means an earlier pass left this line ready. It is played now, and the same
  // pass goes on to prepare the following line, so that one is ready when its turn comes.
  if (m_window->cueState.load() != 0) {
    // With the clip option on, the first call only prepares the clip and returns 0. The line stays
    // cued, RunStep comes back to it, and the second call returns 1 and lets it play.
    if (m_window->clipTakeOption.load() && PrepareClip() == 0) return m_runMode.load();
    if (line->toBePlayed) PlayLine(line);
    m_window->cueState.store(0);
    // After a stop the current index is left on the line that was just played, since AdvanceLine
    // is not reached.
    if (StopSignalled()) {
      m_runMode.store(0);
      return 0;
    }
    AdvanceLine();
    line = LineAt(Current());
    if (!line) return m_runMode.load();
  }
  if (ExecuteLine(line) == 0) return m_runMode.load();
  m_window->cueing.store(m_window->clipTakeOption.load() ? 1 : 0);
  CueLine(line);
  m_window->cueing.store(0);
  // Nothing was cued, so no later pass would play this line. The wait opened for it is closed and
  // the run moves on.
  if (m_window->cueState.load() == 0) {
    m_window->CloseWait();
    AdvanceLine();
  }
  return m_runMode.load();
}

// Returns 1 when the line should go on to CueLine, and 0 when it has nothing to cue now. On 0 the
// method has moved the current line, ended the run or, for a new loop, stayed where it is.
int32_t CPlayListExecutor::ExecuteLine(CPlayListLine* line) {
  const std::string effect = line->FieldText(plcol::kEffect);
  const bool playable = !line->FieldText(plcol::kFileName).empty() || effect == "Fsq-In" || effect == "Fsq-Out";
  const std::string control = line->FieldText(plcol::kControl);
  PostToWindow(plmsg::kExecutingLine, 0, 0, ParamBlock::Make<std::string>(control));
  line->toBePlayed = 1;
  // All bits set stands for no target time. WaitForTimecode replaces it, and PlayLine hands the
  // value on with the play request.
  line->targetTimecode = 0xFFFFFFFFu;
  if (control == "Wait For Key") {
    if (!playable) {
      AdvanceLine();
      return 0;
    }
    // In panel mode the key, delay and GPI waits are not opened while cueing. WaitInThread carries
    // out the key and delay waits just before the line plays.
    if (m_panelMode) return 1;
    SetWaitEvent(NamedEvent("WaitForKey"));
    PostToWindow(plmsg::kShowWait, 1, 0, ParamBlock(std::make_unique<CPlayListWaitParams>(kWaitKey, m_waitEvent)));
    return 1;
  }
  if (control == "Delay") {
    if (!playable) {
      AdvanceLine();
      return 0;
    }
    return m_panelMode ? 1 : WaitForDelay(line);
  }
  if (control == "Loop") return BeginLoop(line);
  if (control == "Timecode") {
    if (!playable) {
      AdvanceLine();
      return 0;
    }
    return WaitForTimecode(line, true);
  }
  if (control == "End") {
    StopRun();
    return 0;
  }
  if (control == "Goto") {
    const int32_t number = std::atoi(line->FieldText(plcol::kParameter).c_str());
    int32_t found = -1;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      for (size_t i = 0; i < m_lines.size(); ++i) {
        // The search does not stop at the first match, so when several rows share the number the
        // last of them becomes the current line.
        if (m_lines[i]->lineNumber == number) found = int32_t(i);
      }
      if (found >= 0) m_current = found;
    }
    // A jump to a number no line has would spin on this line for ever: the run ends.
    if (found < 0) m_runMode.store(0);
    return 0;
  }
  if (control == "GPI") {
    if (!playable) {
      AdvanceLine();
      return 0;
    }
    return m_panelMode ? 1 : HandleGPI(line, true);
  }
  // "Skip", the empty text and anything else.
  AdvanceLine();
  return 0;
}

int32_t CPlayListExecutor::WaitForDelay(CPlayListLine* line) {
  auto length = std::make_unique<PlayListTimeCode>();
  length->FromText(line->FieldText(plcol::kParameter), Rate());
  // A length of zero opens no wait, but the line is still cued.
  if (length->total > 0) {
    SetWaitEvent(NamedEvent("WaitForDelay"));
    PostToWindow(plmsg::kShowWait, 1, 0,
                 ParamBlock(std::make_unique<CPlayListWaitParams>(kWaitDelay, m_waitEvent, std::move(length))));
  }
  return 1;
}

int32_t CPlayListExecutor::WaitForTimecode(CPlayListLine* line, bool deferred) {
  const bool noChannel = line->FieldText(plcol::kChannel).empty();
  // The wait gets an event only when the line names no channel or the panel is in use. Otherwise
  // the parameters carry INVALID_HANDLE_VALUE.
  SetWaitEvent(noChannel || m_panelMode ? NamedEvent("WaitForTimecode") : INVALID_HANDLE_VALUE);
  auto target = std::make_unique<PlayListTimeCode>();
  target->FromText(line->FieldText(plcol::kParameter), Rate());
  if (m_timecodeOffset != 0) {
    PlayListTimeCode offset;
    offset.rate = target->rate;
    offset.FromBcd(m_timecodeOffset);
    target->Add(offset);
  }
  // Holds the time with the run's offset already added. It must be read before the next statement
  // moves the target into the message.
  line->targetTimecode = target->ToBcd();
  SendToWindow(plmsg::kShowWait, (noChannel && deferred) ? 1 : 0, 0,
               ParamBlock(std::make_unique<CPlayListWaitParams>(kWaitTimecode, m_waitEvent, std::move(target))));
  return 1;
}

int32_t CPlayListExecutor::BeginLoop(CPlayListLine* line) {
  const int32_t current = Current();
  for (const LoopRecord& record : m_loops) {
    // The second visit to a loop line. The first visit only adds the record and stays on the line.
    // This one returns 1, and with nothing to cue StepLine calls AdvanceLine, which does the jump.
    if (record.loopIndex == current) return 1;
  }
  int32_t number = 0, count = 0;
  if (!ParseLoop(line->FieldText(plcol::kParameter), &number, &count)) {
    PlayListHost().ShowMessage("Invalid Loop Parameter", "Kesto");
    StopRun();
    return 0;
  }
  const int32_t target = m_grid ? m_grid->FindLastLineOfGroup(number) : -1;
  if (target < 0) {
    PlayListHost().ShowMessage("Invalid Line Number for Loop", "Kesto");
    StopRun();
    return 0;
  }
  // The target is a row index, the last row of the named group. AdvanceLine turns it into the
  // group's first row at the time of each jump.
  m_loops.push_back(LoopRecord{current, count == 0 ? kEndlessLoop : count, current, count, target});
  return 0;
}

void CPlayListExecutor::RefreshLoopCounts() {
  const int32_t count = std::min(LineCount(), kLastLine);
  for (int32_t index = 0; index < count; ++index) {
    CPlayListLine* line = LineAt(index);
    if (!line || !SameNoCase(line->FieldText(plcol::kControl), "Loop")) continue;
    for (LoopRecord& record : m_loops) {
      if (record.loopIndex != index) continue;
      int32_t number = 0, newCount = 0;
      if (!ParseLoop(line->FieldText(plcol::kParameter), &number, &newCount)) continue;
      if (!m_grid || m_grid->FindLastLineOfGroup(number) < 0) continue;
      // Lets an edit of the loop line take effect during the run. With 1 of 3 passes left, a
      // change to 5 starts the countdown again at 5. An unchanged count leaves the countdown
      // alone.
      if (newCount != record.count) record.count = record.remaining = newCount;
    }
  }
}

void CPlayListExecutor::AdvanceLine() {
  RefreshLoopCounts();
  const int32_t start = Current();
  // Goes backwards by index because a finished record is erased inside the loop.
  for (size_t i = m_loops.size(); i-- > 0;) {
    LoopRecord& record = m_loops[i];
    if (record.loopIndex != start) continue;
    // The count includes the pass that led to the loop line. With a count of 3 the value goes to 2
    // and jumps, to 1 and jumps, then to 0, where the record is erased and the run continues
    // below: three passes, two jumps.
    if (record.remaining != kEndlessLoop) --record.remaining;
    if (record.remaining == kEndlessLoop || record.remaining > 0) {
      const int32_t first = m_grid ? m_grid->FindFirstLineOfGroup(record.target) : -1;
      if (first >= 0) SetCurrent(first);
      return;
    }
    m_loops.erase(m_loops.begin() + ptrdiff_t(i));
  }
  const int32_t count = LineCount();
  int32_t index = start;
  for (;;) {
    index = index + 1 >= kPlayListLineCount ? 0 : index + 1;
    if (index >= count) {
      SetCurrent(index);  // past the last line: the run ends at its next step
      return;
    }
    CPlayListLine* line = LineAt(index);
    // Rows with neither a control nor an effect text are passed over.
    const bool used = !line->FieldText(plcol::kControl).empty() || !line->FieldText(plcol::kEffect).empty();
    if (index == kLastLine) {
      const std::string control = line->FieldText(plcol::kControl);
      // The search came to the last possible row. If that row has no control text, the end line
      // goes directly after the starting line: from row 7 it is row 8. Otherwise it is the last
      // row itself.
      const int32_t next = control.empty() ? start + 1 : kLastLine;
      if (SameNoCase(control, "End") || SameNoCase(control, "Loop") || SameNoCase(control, "Goto")) {
        SetCurrent(kLastLine);
      } else {
        // Sent rather than posted, so the grid has handled the new end line before the run moves
        // onto it.
        if (m_grid) SendMessage(m_grid->GetReceiver(), plmsg::kSetEndLine, WPARAM(next), 0);
        SetCurrent(next);
      }
      return;
    }
    if (used || index == start) {
      SetCurrent(index);
      return;
    }
  }
}

namespace {

bool IsSqueezeEffect(const std::string& effect) { return effect == "Fsq-In" || effect == "Fsq-Out"; }

// A squeeze line's SPEED: a whole number from 1 to 10, else 0.
int32_t SqueezeSpeed(const CPlayListLine& line) {
  const std::string text = line.FieldText(plcol::kSpeed);
  // At most two digits are taken: "7" and "07" give 7, while "11", "0" and "010" give 0.
  if (text.empty() || text.size() > 2 || !AllDigits(text)) return 0;
  const int32_t speed = std::atoi(text.c_str());
  return speed >= 1 && speed <= 10 ? speed : 0;
}

}  // namespace

void CPlayListExecutor::CueLine(CPlayListLine* line) {
  IPlayListHost& host = PlayListHost();
  const std::string channelText = line->FieldText(plcol::kChannel);
  int32_t channel = std::atoi(channelText.c_str());
  // Without a second context the line is read into channel 0, whatever channel it names, except in
  // panel mode.
  if (!channelText.empty() && !host.HasSecondContext() && !m_panelMode) channel = 0;
  std::string name = Trimmed(line->FieldText(plcol::kFileName));
  if (name.empty()) {
    // A squeeze line cues the board panel's squeezeback effect of its speed instead of a message.
    if (m_panelMode && IsSqueezeEffect(line->FieldText(plcol::kEffect)) && SqueezeSpeed(*line) != 0 &&
        host.HasBoardPanelSqueezeBack()) {
      PostToWindow(plmsg::kCueingLine, 0, reinterpret_cast<LPARAM>(line));
      if (m_window) m_window->cueState.store(kSqueezeCue);
    }
    return;
  }
  PostToWindow(plmsg::kCueingLine, 0, reinterpret_cast<LPARAM>(line));
  if (name.find('\\') == std::string::npos && name.find('/') == std::string::npos) {
    const std::string folder = m_window ? m_window->GetMessageFolder() : std::string();
    if (!folder.empty()) {
      // A short number is a message number: "123" becomes "00000123.kst". The limit of eight
      // digits keeps the value within int range and the result within the 16-byte buffer.
      if (name.size() <= 8 && AllDigits(name)) {
        char numbered[16];
        std::snprintf(numbered, sizeof numbered, "%08d.kst", std::atoi(name.c_str()));
        name = numbered;
      }
      std::string path = folder + "\\" + name;
      // Joining a folder that already ends in a backslash gives two in a row, and this reduces
      // them to one.
      for (size_t at; (at = path.find("\\\\")) != std::string::npos;) path.erase(at, 1);
      name = path;
    }
  }
  HANDLE done = NamedEvent("MsgDone");
  host.SetPlaylistReadInProgress(true);
  // Waits only if the read was accepted, since nothing would set the event otherwise. A stop also
  // ends the wait.
  if (host.PostChannelRead(std::make_unique<std::string>(name), channel, done)) WaitDoneOrStop(done);
  host.SetPlaylistReadInProgress(false);
  CloseHandle(done);
  if (!m_panelMode) PostToWindow(plmsg::kFrameToFront, 0, 0);
}

void CPlayListExecutor::PlayLine(CPlayListLine* line) {
  IPlayListHost& host = PlayListHost();
  const std::string channelText = line->FieldText(plcol::kChannel);
  // Takes the last character, so "2" and "1->2" both play on channel 2.
  int32_t channel = channelText.empty() ? 0 : std::atoi(channelText.substr(channelText.size() - 1).c_str());
  if (!line->GetCutEffectText().empty()) host.SetupLineCutEffects(*line);
  // A squeeze cue plays the panel's squeeze channel: 11-20 in, 21-30 out.
  const int32_t speed = SqueezeSpeed(*line);
  const bool squeeze = m_window && m_window->cueState.load() == kSqueezeCue && speed != 0;
  // With speed 5, "Fsq-In" plays channel 15 and "Fsq-Out" channel 25.
  if (squeeze) channel = speed + (line->FieldText(plcol::kEffect) == "Fsq-Out" ? 20 : 10);
  if (channel != 0 && !host.HasSecondContext() && !m_panelMode) channel = 0;
  HANDLE done = NamedEvent("PlayMsgDone");
  bool played = false;
  if (m_panelMode && (squeeze || host.HasChannel(channel))) {
    // The panel path waits here on the run's own thread and sends the play afterwards. When a stop
    // ended the wait, nothing is played.
    if (WaitInThread(line)) {
      SendToWindow(plmsg::kPlaceMarkers, 1, 0);
      played = host.SendChannelPlay(line->targetTimecode, channel);
    }
    line->playMarker = 0;
  } else if (host.HasChannel(channel)) {
    if (line->playMarker == 0) PostToWindow(plmsg::kShowWait, 0, 0);
    SendToWindow(plmsg::kPlaceMarkers, 1, 0);
    if (host.PostChannelPlay(line->targetTimecode, channel, done, line->playMarker)) {
      WaitDoneOrStop(done);
      played = true;
    }
    line->playMarker = 0;
  }
  CloseHandle(done);
  // The played scene's end, in short slices that watch the stop event.
  while (played) {
    if (!m_stopEvent) break;
    if (WaitForSingleObject(m_stopEvent, kSceneWatchMs) == WAIT_OBJECT_0) {
      // The wait event is neither set nor closed on a stop, so the wait is not released as if the
      // line had finished.
      AbandonWaitEvent();
      return;
    }
    // The line's own wait held its play in the main frame; while it is still current in the window
    // the run stays on this line, and its event is closed below once the run goes on.
    if (host.IsChannelSceneFinished(channel) && !IsWaitStillCurrent()) break;
  }
  // Also reached when nothing was played, so a wait opened for the line does not stay pending.
  // SetWaitEvent then closes the event unless it belongs to the GPI device.
  if (m_waitEvent != INVALID_HANDLE_VALUE) {
    SetEvent(m_waitEvent);
    SetWaitEvent(INVALID_HANDLE_VALUE);
  }
}

bool CPlayListExecutor::IsWaitStillCurrent() const {
  if (m_waitEvent == INVALID_HANDLE_VALUE || m_waitEvent == nullptr || !m_window) return false;
  CPlayListWaits* waits = m_window->GetWaits();
  // Compares handles, so a later wait in the same window does not count as this line's own.
  return waits != nullptr && waits->WaitEvent() == m_waitEvent;
}

int32_t CPlayListExecutor::PrepareClip() {
  if (!m_window) return 1;
  // The toggle makes calls alternate: one finds it clear, sets it and prepares, and the next finds
  // it set, clears it and returns 1 at once.
  if (m_window->clipTakeToggle.exchange(false)) return 1;
  m_window->clipTakeToggle.store(true);
  IPlayListHost& host = PlayListHost();
  std::string name;
  bool loops = false;
  std::lock_guard<std::mutex> lock(m_window->clipLock);
  if (!host.GetCurrentClip(&name, &loops)) {
    m_window->rememberedClip.clear();
    m_window->rememberedClipLoops = false;
    return 0;
  }
  const bool changed = name != m_window->rememberedClip;
  // The same looping clip is already prepared. A clip that does not loop is prepared again on each
  // take, but running clips are stopped only when the name changes.
  if (!changed && m_window->rememberedClipLoops) return 0;
  host.PrepareCurrentSceneGraph();
  m_window->rememberedClip = name;
  m_window->rememberedClipLoops = loops;
  if (changed && !name.empty()) host.StopCurrentClips();
  return 0;
}

int32_t CPlayListExecutor::HandleGPI(CPlayListLine* line, bool deferred) {
  IPlayListHost& host = PlayListHost();
  const std::string parameter = line->FieldText(plcol::kParameter);
  const size_t input = parameter.find(" - Input");
  const size_t output = parameter.find(" - Output");
  int32_t number = -1;
  // For "3 - Input" the number is 3 and the word is "Input". The number stays -1 when neither
  // ending is found.
  if (input != std::string::npos) number = std::atoi(parameter.substr(0, input).c_str());
  else if (output != std::string::npos) number = std::atoi(parameter.substr(0, output).c_str());
  const size_t dash = parameter.find(" - ");
  const std::string word = dash != std::string::npos ? parameter.substr(dash + 3) : std::string();
  if (m_panelMode) {
    host.WaitForPanelGpi(number);
    return 1;
  }
  int32_t direction = host.GetBoardGpiDirection(number);
  if (direction < 0) {
    // No board GPI has the number: the GPI manager's line of that number, whose input the wait hears
    // through the manager's listener slot.
    direction = host.GetManagerGpiDirection(number);
    // Only a manager line whose direction fits the text is served here. A mismatch falls through
    // to the messages below, and a number unknown to both passes without a wait.
    if (direction == 0 && input != std::string::npos) {
      SetWaitEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr));
      auto wait = std::make_unique<CPlayListWaitParams>(kWaitGpi, m_waitEvent);
      wait->gpiNumber = number;
      PostToWindow(plmsg::kShowWait, deferred ? 1 : 0, 0, ParamBlock(std::move(wait)));
      return 1;
    }
    if (direction == 1 && output != std::string::npos) {
      host.PulseManagerGpiOutput(number);
      return 1;
    }
  }
  if (direction == 0) {
    if (input != std::string::npos) {
      HANDLE event = host.GetBoardGpiInputEvent(number);
      if (event != INVALID_HANDLE_VALUE && event != nullptr) {
        // Clears a signal left from an earlier input, which would otherwise end the new wait at
        // once.
        ResetEvent(event);
        SetWaitEvent(event, false);  // the GPI device's own event: never closed here
        auto wait = std::make_unique<CPlayListWaitParams>(kWaitGpi, event);
        wait->gpiNumber = number;
        PostToWindow(plmsg::kShowWait, deferred ? 1 : 0, 0, ParamBlock(std::move(wait)));
      }
    } else {
      host.ShowMessage("GPI device is configured for Input -- \nCannot issue " + word + " command!", "Kesto");
    }
  } else if (direction == 1) {
    if (output != std::string::npos) host.PulseBoardGpiOutput(number);
    else host.ShowMessage("GPI device is configured for Output -- \nCannot issue " + word + " command!", "Kesto");
  }
  return 1;
}

bool CPlayListExecutor::WaitInThread(CPlayListLine* line) {
  const std::string control = line->FieldText(plcol::kControl);
  const std::string parameter = line->FieldText(plcol::kParameter);
  auto waitOrStop = [this](HANDLE event, DWORD ms) {
    // The stop event is second and is left out by the count when there is none. The lambda does
    // not report which event came, because the return at the end checks for a stop.
    HANDLE handles[2] = {event, m_stopEvent};
    WaitForMultipleObjects(m_stopEvent ? 2 : 1, handles, FALSE, ms);
  };
  if (control == "Wait For Key") {
    SetWaitEvent(NamedEvent("WaitForKey"));
    PostToWindow(plmsg::kShowWait, 0, 0, ParamBlock(std::make_unique<CPlayListWaitParams>(kWaitKey, m_waitEvent)));
    waitOrStop(m_waitEvent, INFINITE);
  } else if (control == "Delay") {
    auto part = [&parameter](size_t at) { return at < parameter.size() ? std::atoi(parameter.substr(at, 2).c_str()) : 0; };
    const double rate = m_frameRate > 0.0f ? m_frameRate : 30.0;
    // Reads two digits at positions 0, 3, 6 and 9 as hours, minutes, seconds and frames.
    // "00:00:02:15" at 30 frames per second gives 2.5 seconds, or 2500 ms. Missing parts count as
    // 0.
    const double ms = ((part(0) * 60.0 + part(3)) * 60.0 + part(6) + part(9) / rate) * 1000.0;
    if (ms > 0.0) {
      auto length = std::make_unique<PlayListTimeCode>();
      length->FromText(parameter, Rate());
      SetWaitEvent(NamedEvent("WaitForDelay"));
      PostToWindow(plmsg::kShowWait, 0, 0,
                   ParamBlock(std::make_unique<CPlayListWaitParams>(kWaitDelay, m_waitEvent, std::move(length))));
      // The delay ends by itself after its time, or earlier when the window's wait ends it.
      waitOrStop(m_waitEvent, DWORD(ms));
    }
  } else if (control == "GPI") {
    const size_t input = parameter.find(" - Input");
    const size_t output = parameter.find(" - Output");
    int32_t number = -1;
    if (input != std::string::npos) number = std::atoi(parameter.substr(0, input).c_str());
    else if (output != std::string::npos) number = std::atoi(parameter.substr(0, output).c_str());
    // A result of 2 is treated as a stop: setting the stop event makes this method return false
    // and ends the whole run.
    if (PlayListHost().WaitForPanelGpi(number) == 2 && m_stopEvent) SetEvent(m_stopEvent);
  }
  return !StopSignalled();
}

bool CPlayListExecutor::RemoveLine(int32_t index) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (index < 0 || size_t(index) >= m_lines.size()) return false;
  CPlayListLine* line = m_lines[size_t(index)];
  m_lines.erase(m_lines.begin() + index);
  line->ResetFields();
  // The cleared line object goes to the end of the list instead of being destroyed. The list keeps
  // its length, and a pointer the run holds at this moment still names a live object.
  m_lines.push_back(line);
  // Removing row 2 while row 5 is current moves both indexes to 4, so the run stays on the same
  // line and RunStep does not take the shift for an advance. Removing the current row leaves the
  // index, which then names the following line.
  if (index < m_current) {
    --m_current;
    --m_stepStart;
  }
  return true;
}

}  // namespace kesto
