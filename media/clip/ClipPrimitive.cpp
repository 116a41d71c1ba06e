/*
 * Ties a clip record to a scene node and turns scene events into device commands. Drawing cues the
 * clip at the drawn frame, the start trigger stops the scene's previous clip and plays this one,
 * and the end trigger stops it and cues the next in the chain. Matrox clips ignore the triggers
 * and are loaded in sequence through LoadCurrent instead. The cued flag avoids cueing twice and is
 * cleared on the stops made here, while the live set and the current-clip map, both under one
 * lock, guard against pointers to destroyed elements.
 */
#include "media/clip/ClipPrimitive.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"
#include "media/ClipDevices.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/Variant.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// The live clip elements and each scene's current clip element, so that a destroyed element leaves
// neither a chain link nor a current-clip entry behind.
std::mutex g_lock;
std::set<CClipPrimitive*> g_live;
std::map<const CSceneGraph*, CClipPrimitive*> g_current;
CClipPrimitive::CuedQuery g_cuedQuery;
CClipPrimitive::MakoCanvas g_makoCanvas;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

}  // namespace

CClipPrimitive::CClipPrimitive() {
  typeId = TypeClip;
  kind = KindClip;
  m_clip.Owner = this;
  std::lock_guard lock(g_lock);
  g_live.insert(this);
}

CClipPrimitive::CClipPrimitive(const CClipData& clip) : CClipPrimitive() {
  m_clip = clip;
  m_clip.Owner = this;
  CClipData::SetLoadState(2);
  // An out point of -1 means open-ended. Such a clip is set up again through SetClip with a length
  // of one second in the scene's format, for example 25 frames at 25 frames per second.
  if (clip.OutPoint == -1) {
    SceneRaster raster;
    GetVideoFormat(&raster);
    ClipSpec choice;
    choice.port = clip.Port;
    choice.label = clip.DeviceLabel;
    choice.inPoint = clip.InPoint;
    choice.outPoint = -1;
    choice.length = int32_t(raster.frameRate);
    m_clip.SetClip(choice);
  }
}

CClipPrimitive::~CClipPrimitive() { Unchain(); }

// The chain is cut, not closed up: an element that pointed here gets a null link, so the clips
// after this one are no longer reached from it.
void CClipPrimitive::Unchain() {
  std::lock_guard lock(g_lock);
  g_live.erase(this);
  for (CClipPrimitive* other : g_live)
    if (other->m_next == this) other->m_next = nullptr;
  for (auto it = g_current.begin(); it != g_current.end();) {
    if (it->second == this) it = g_current.erase(it);
    else ++it;
  }
}

CClipPrimitive* CClipPrimitive::CurrentClipOf(const CSceneGraph* graph) {
  std::lock_guard lock(g_lock);
  auto it = g_current.find(graph);
  return it == g_current.end() ? nullptr : it->second;
}

void CClipPrimitive::SetAlreadyCuedQuery(CuedQuery query) {
  std::lock_guard lock(g_lock);
  g_cuedQuery = std::move(query);
}

void CClipPrimitive::SetMakoCanvas(MakoCanvas canvas) {
  std::lock_guard lock(g_lock);
  g_makoCanvas = std::move(canvas);
}

CSceneGraph* CClipPrimitive::Graph() const { return dynamic_cast<CSceneGraph*>(GetSceneGraph()); }

bool CClipPrimitive::IsMatroxClip() const { return IsMatroxDeviceName(m_clip.GetHardwareName()); }

// The held mark counts only while the device plays. Once playback ends, the same clip can be cued,
// loaded and played again without clearing the mark.
bool CClipPrimitive::HeldWhilePlaying() { return m_held && m_clip.IsPlaying(); }

// ---- CPrimitive ----------------------------------------------------------------------------------

bool CClipPrimitive::AcceptsParameter(int32_t id) { return id == Transparency || CPrimitive::AcceptsParameter(id); }

bool CClipPrimitive::IsActive() {
  if (CNode* n = GetNode()) {
    double value = 0.0;
    // Only a key at the node's in-frame is looked at, and only exactly 100 makes the clip
    // inactive; 99.5 still counts as active. Without a key the base class decides.
    if (n->GetKeyAt(Transparency, n->GetInFrame(), &value, nullptr)) return value != 100.0;
  }
  return CPrimitive::IsActive();
}

int32_t CClipPrimitive::RenderAt(const FrameValues* /*values*/, int32_t frame, int32_t /*field*/) {
  CueAtDraw(frame);
  return 0;
}

void CClipPrimitive::CueAtDraw(int32_t frame) {
  if (!IsActive() || HeldWhilePlaying()) return;
  const int32_t inFrame = GetNode() ? GetNode()->GetInFrame() : 0;
  // Redrawing the same frame must not cue the device again. The in-frame is compared too, because
  // moving the node changes the clip-relative frame even when the scene frame stays the same.
  if (!m_busy && !m_updateHold && (frame != m_lastFrame || inFrame != m_lastInFrame)) {
    const bool ok = IsMatroxClip() ? m_clip.GotoFrame(frame) : m_clip.GotoFrame(frame - inFrame);
    if (!ok && !IsMatroxClip()) ReportCueFailure();
  }
  m_lastFrame = frame;
  m_lastInFrame = inFrame;
}

void CClipPrimitive::ReportCueFailure() {
  std::string text = "Unknown error";
  if (CAllHardware* device = FindClipDevice(m_clip.GetHardwareName())) {
    char buffer[kMaxErrorText + 1] = {};
    // "Unknown error" remains when no device is found, when the call gives 0 or when the text is
    // empty.
    if (device->GetLastError(buffer, int(sizeof buffer)) != 0 && buffer[0] != '\0') text.assign(buffer);
    if (text.size() > size_t(kMaxErrorText)) text.resize(kMaxErrorText);
  }
  std::string caption = "Cue of Clip Failed!";
  if (CNode* n = GetNode()) caption = "Cue of " + n->GetName() + " Failed!";
  // The prompt never blocks the play thread; it is raised only for a clip the device holds.
  if (m_clip.ClipExists()) AskUser(text, caption, MB_OK | MB_ICONERROR);
}

bool CClipPrimitive::OnStartTrigger(int32_t /*frame*/) {
  CSceneGraph* graph = Graph();
  if (!graph || !IsActive() || IsMatroxClip()) return false;
  CClipPrimitive* current = CurrentClipOf(graph);
  if (current && current != this) {
    // The flag is cleared before the stop so that the clip is cued afresh at its next start.
    current->m_cued = false;
    current->m_clip.Stop();
  }
  if (!m_cued && m_clip.CueClip()) m_cued = true;
  {
    std::lock_guard lock(g_lock);
    g_current[graph] = this;
  }
  if (IsActive() && !HeldWhilePlaying()) m_clip.Play(-1, 0);
  return true;
}

bool CClipPrimitive::OnEndTrigger(int32_t /*frame*/) {
  if (!Graph() || !IsActive() || IsMatroxClip()) return false;
  // Open-ended and looping clips run on past the end trigger, and the next clip is then not cued
  // from here.
  if (m_clip.OutPoint != -1 && !m_clip.GetLoop()) {
    m_cued = false;
    m_clip.Stop();
    CClipPrimitive* next = nullptr;
    {
      std::lock_guard lock(g_lock);
      // The link is looked up in the live set before use; a null link is never in the set and so
      // stays null.
      next = g_live.count(m_next) ? m_next : nullptr;
    }
    if (next) next->CueIfNeeded();
  }
  return true;
}

void CClipPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion);
    m_clip.Serialize(ar);
    LONG flags = 0;
    if (AlwaysLoad) flags |= kAlwaysLoadBit;
    // Stored inverted, so a flags word of 0 reads back as first frame on load.
    if (!FirstFrameOnLoad) flags |= kNoFirstFrameBit;
    if (BlackOnLoad) flags |= kBlackOnLoadBit;
    ar << flags;
    const Variant path{m_clip.GetAviFile()};
    SetProperty(kClipPathProperty, &path, -1);
    return;
  }
  LONG version = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "clip element record");
  m_clip.Serialize(ar);
  m_clip.Owner = this;
  // Version 1 records end before the flags word; reading it would consume the data that follows.
  if (version >= 2) {
    LONG flags = 0;
    ar >> flags;
    AlwaysLoad = (flags & kAlwaysLoadBit) != 0;
    FirstFrameOnLoad = (flags & kNoFirstFrameBit) == 0;
    BlackOnLoad = (flags & kBlackOnLoadBit) != 0;
  }
  m_clip.SetHardwareName(m_clip.GetHardwareName());
  if (IsMatroxClip() && m_clip.IsConnected()) {
    CClipData::SetLoadState(2);
    CuedQuery query;
    {
      std::lock_guard lock(g_lock);
      // The query is copied and called outside the lock, since the mutex is not recursive and a
      // query that called CurrentClipOf would otherwise deadlock.
      query = g_cuedQuery;
    }
    if (query && query(*this) && !AlwaysLoad) m_held = true;
  }
}

// ---- record access ---------------------------------------------------------------------------------

bool CClipPrimitive::CopyClipRecord(CClipData& into) const {
  into = m_clip;
  return true;
}

bool CClipPrimitive::GetClipData(CClipData* out) const {
  if (!out) return false;
  *out = m_clip;
  return true;
}

std::string CClipPrimitive::GetDetailText() const {
  const std::string path = m_clip.GetAviFile();
  return path.empty() ? GetDescription() : FileNameOf(path);
}

std::string CClipPrimitive::GetStoredClipPath() {
  Variant value{std::string()};
  if (!GetProperty(kClipPathProperty, &value, -1) || value.Type() != VT_BSTR) return {};
  return value.Str();
}

void CClipPrimitive::RefreshSourcePath() {
  const std::string path = GetStoredClipPath();
  if (!path.empty()) m_clip.FileName = path;
}

// ---- playing -----------------------------------------------------------------------------------------

bool CClipPrimitive::IsHeld() { return !IsActive() || HeldWhilePlaying(); }

bool CClipPrimitive::Play(int32_t frame) {
  // A held clip reports success, so callers don't take the skipped play for a failure.
  if (IsHeld()) return true;
  return m_clip.PlayRange(frame);
}

bool CClipPrimitive::PlayIM(int32_t frame, int32_t startOffset) {
  if (IsHeld()) return true;
  return m_clip.Play(frame, startOffset);
}

bool CClipPrimitive::LoadCurrent(int32_t& chainFrame, int32_t frame) {
  if (HeldWhilePlaying()) return true;
  const bool loaded = m_clip.LoadFrom(std::max(0, frame - chainFrame));
  // Both points are inclusive. A clip from 10 to 59 placed at frame 100 gives 100 + 49 + 1 = 150;
  // a next clip at 160 is then loaded with 10, and one at 140 with 0. The position advances even
  // when the load failed.
  chainFrame = frame + (m_clip.OutPoint - m_clip.InPoint) + 1;
  return loaded;
}

bool CClipPrimitive::CueIfNeeded() {
  if (!m_cued && m_clip.CueClip()) m_cued = true;
  return m_cued;
}

void CClipPrimitive::PrepareCue() {
  const std::string name = m_clip.GetHardwareName();
  if (IsTaviskDDRDeviceName(name)) {
    if (m_clip.IsConnected() || clipdev::ConnectTavisk()) {
      CueIfNeeded();
      // The server runs the cued clip when the house timecode reaches the clip's in point.
      if (CAllHardware* server = FindClipDevice(name)) server->WaitForTimecode(m_clip.Port, m_clip.InPoint);
    }
  } else if (IsAudioDeviceName(name)) {
    CueIfNeeded();
  }
}

bool CClipPrimitive::ApplyLoadState() {
  if (FirstFrameOnLoad) {
    // A failed first attempt is repeated once after 20 ms, and the second result is final. First
    // frame takes precedence over black when both are set.
    if (m_clip.GotoFrame(-1)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return m_clip.GotoFrame(-1);
  }
  if (BlackOnLoad) {
    CAllHardware* device = FindClipDevice(m_clip.GetHardwareName());
    return device ? device->ShowBlack(true) : true;
  }
  return true;
}

void CClipPrimitive::StopOnReset() {
  if (m_clip.OutPoint != -1) {
    // Looping clips and Matrox clips with an out point are left running. Of the open-ended ones,
    // only a playing Tavisk clip is stopped.
    if (!m_clip.GetLoop() && !IsMatroxClip()) {
      m_cued = false;
      m_clip.Stop();
    }
  } else if (IsTaviskDDRDeviceName(m_clip.GetHardwareName()) && m_clip.IsPlaying()) {
    m_cued = false;
    m_clip.Stop();
  }
}

// ---- the Mako timeline ---------------------------------------------------------------------------------

bool CClipPrimitive::IsMakoSubstitute() {
  if (!GetNode() || !IsMatroxClip() || m_clip.IsConnected()) return false;
  return clipdev::HasPluginNamed(clipdev::SorrelMakoBoardName());
}

int32_t CClipPrimitive::AddToMakoTimeline() {
  CNode* n = GetNode();
  CSceneGraph* graph = Graph();
  if (!n) return -1;
  std::string name = n->GetName();
  // Removing the suffix keeps repeated calls from stacking it: "Intro (Internal)" becomes "Intro",
  // and if the scene already holds "Intro (Mako)" the call ends with 0.
  if (const size_t cut = name.find("(Internal)"); cut != std::string::npos) name = Trimmed(name.substr(0, cut));
  const std::string boardNode = name + " (Mako)";
  if (graph && graph->FindNodeByName(boardNode.c_str())) return 0;
  const HRESULT result = m_clip.AddToBoardTimeline();
  // Leaves before any renaming, so a refused clip keeps its node name.
  if (result < 0) return int32_t(result);
  if (name.empty()) name = "Clip";
  n->SetName(name + " (Internal)");
  MakoCanvas canvas;
  {
    std::lock_guard lock(g_lock);
    canvas = g_makoCanvas;
  }
  // The board's node, which the plug-in made current, takes the clip's name and in-frame.
  if (CNode* board = canvas.currentNode ? canvas.currentNode() : nullptr; board && board != n) {
    // Not reached when no canvas callback is set or when this clip's own node is still current,
    // which would otherwise be renamed as the board's.
    board->SetName(name + " (Mako)");
    board->SetInFrame(n->GetInFrame(), true);
    if (canvas.contentChanged) canvas.contentChanged(board);
  }
  return int32_t(result);
}

void RegisterClipElement() {
  RegisterElementCreator(TypeClip, []() -> CPrimitive* { return new CClipPrimitive(); });
}

}  // namespace kesto
