/*
 * Lets scripts inspect and drive a playout channel, and choose the transitions that bring its
 * scenes in and out. A channel member first fetches a shared pointer to its channel and checks it,
 * so an object may outlive the channel it stands for. Loading and playing are passed as messages
 * to the main frame; members that wait pump messages meanwhile, so scenes may vanish during the
 * wait and are looked up again by serial number. Transition objects hold one counted use of an
 * effect, and work out afresh whether it is one of the channel's own defaults before they replace
 * it.
 */
#include "automation/FrameBufferProxy.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <strings.h>
#include <thread>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/AutomationShell.h"
#include "automation/ObjectMakers.h"
#include "automation/SceneProxy.h"
#include "automation/ValueObjects.h"
#include "automation/Waits.h"
#include "control/ZltRequests.h"
#include "effects/ChannelCuts.h"
#include "effects/CutEffect.h"
#include "platform/MessageHub.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/SceneMarks.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr UINT kMsgChannelRead = 1140;
constexpr UINT kMsgChannelPlay = 1141;
constexpr const char* kImportAspectValue = "PIXEL ASPECT FOR GRAPHICS IMPORT";
// Limits two waits: in Stop for the channel's playing event, and in DeleteScene for the scene to
// stop playing.
constexpr uint32_t kStopWaitMs = 5000;

Variant NoObject() { return Variant::Dispatch(nullptr); }

IAutomationFrame* MainFrame() { return AutomationMainFrame(); }

CFrameBufferMgr* Manager() { return GetAutomationServices().ChannelManager(); }

// Compares channel numbers and is false without a manager. Members use it to decide whether the
// document needs to hear of a change.
bool IsCurrent(const CFrameBuffer& channel) {
  CFrameBufferMgr* manager = Manager();
  return manager && manager->GetCurrentChannelNumber() == channel.GetNumber();
}

void NotifyDocument(CFrameBuffer& channel, int32_t hint) {
  if (IChannelDocument* document = channel.GetChannelDocument()) document->NotifyViews(hint, nullptr);
}

// The transition a cut-transition argument holds (none for anything else).
CCutEffect* EffectOfArgument(const Variant& value) {
  // The result is borrowed: no use is added, so it is valid only while the argument's object keeps
  // its own. Play therefore takes it off the channel again before it returns.
  const Variant& given = FollowReferences(value);
  if (given.Type() != VT_DISPATCH) return nullptr;
  auto* object = dynamic_cast<CFBEffectProxy*>(given.DispatchValue());
  return object ? object->GetEffect() : nullptr;
}

// An optional integer argument: 0 when left out.
int32_t FlagsOf(const Variant& value) { return IsMissingArgument(value) ? 0 : VariantToInt(value); }

CChannelCutTransitions* CutsOf(CFrameBuffer& channel) {
  return dynamic_cast<CChannelCutTransitions*>(channel.GetCutTransitions());
}

// The record that holds a scene; null when the channel does not hold it.
CSceneElements* RecordOn(CFrameBuffer& channel, CSceneGraph* graph) {
  // Asking the channel itself keeps a scene of another channel from being selected or deleted
  // through this one.
  CSceneElements* record = graph ? graph->GetRecord() : nullptr;
  return record && channel.HoldsScene(record) ? record : nullptr;
}

}  // namespace

// ---- the channel object ----

CFrameBufferProxy::CFrameBufferProxy(const std::shared_ptr<CFrameBuffer>& channel, IDispatch* owner)
    : m_channel(channel) {
  // Attach takes over a reference and adds none, so one is added first for this object to hold.
  if (owner != nullptr) {
    owner->AddRef();
    m_owner = DispatchPtr::Attach(owner);
  }
}

// The owner is passed on to the scene object, and a missing scene gives a null object.
Variant CFrameBufferProxy::SceneObject(CSceneGraph* graph) const {
  if (graph == nullptr) return NoObject();
  CSceneProxy::Binding binding;
  binding.scene = graph;
  binding.owner = m_owner.Get();
  return Variant::AttachDispatch(new CSceneProxy(binding));
}

// Gives null for anything that is not a scene object, and for a scene this channel does not hold;
// callers need only the one check.
CSceneGraph* CFrameBufferProxy::SceneOfArgument(CFrameBuffer& channel, const Variant& value) const {
  const Variant& given = FollowReferences(value);
  if (given.Type() != VT_DISPATCH) return nullptr;
  auto* object = dynamic_cast<CSceneProxy*>(given.DispatchValue());
  CSceneGraph* graph = object ? object->GetScene() : nullptr;
  return RecordOn(channel, graph) ? graph : nullptr;
}

Variant CFrameBufferProxy::GetName(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return Variant(std::string());
  return Variant("FB" + std::to_string(channel->GetNumber()));
}

Variant CFrameBufferProxy::GetResolution(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return NoObject();
  return Variant::AttachDispatch(new CResolutionProxy(channel->GetSceneRaster()));
}

Variant CFrameBufferProxy::GetIsHD(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant::Bool(channel && channel->IsHighDefinition());
}

Variant CFrameBufferProxy::GetPlaying(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant::Bool(channel && channel->IsBusy());
}

Variant CFrameBufferProxy::GetPlayingHw(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant::Bool(channel && channel->IsPlaying());
}

Variant CFrameBufferProxy::GetCapturing(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant::Bool(channel && channel->IsCapturing());
}

Variant CFrameBufferProxy::GetScene(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return SceneObject(channel ? channel->GetSceneGraph() : nullptr);
}

Variant CFrameBufferProxy::GetBoardType(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  std::string text;
  // "Offline" stands for a channel that has no board text, while an empty string means the channel
  // itself has gone.
  if (!channel || !channel->GetBoardTypeText(&text) || text.empty()) text = channel ? "Offline" : "";
  return Variant(text);
}

Variant CFrameBufferProxy::GetBoardNum(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant(channel ? channel->GetBoardIndex() : int32_t(-1));
}

Variant CFrameBufferProxy::GetFBIndex(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant::Integer(VT_I2, channel ? int16_t(channel->GetNumber()) : 0);
}

// The scene on the output side takes precedence; the canvas scene is used only when there is none.
// A record without a name answers with its scene name, and "Untitled" is returned when neither
// side has a scene.
Variant CFrameBufferProxy::GetMessagePath(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return Variant(std::string());
  CSceneManager* output = channel->GetOutputSceneManager();
  CSceneElements* record = output ? output->GetCurrentScene() : nullptr;
  if (record == nullptr) record = channel->GetCanvasSceneManager()->GetCurrentScene();
  if (record == nullptr) return Variant(std::string("Untitled"));
  return Variant(record->GetName().empty() ? record->GetSceneName() : record->GetName());
}

Variant CFrameBufferProxy::GetMessageNumber(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  const std::string name = channel ? channel->GetCurrentMessageName() : std::string();
  if (name.empty()) return Variant(int32_t(-1));
  return Variant(int32_t(GetFileNameNumber(name)));
}

// Tells two failures apart: -1 when the channel has gone, 0 when there is no scene, no file path
// or no main frame to ask.
Variant CFrameBufferProxy::GetMessageType(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return Variant(int32_t(-1));
  CSceneElements* record = channel->GetCurrentScene();
  const std::string path = record ? record->GetFilePath(false) : std::string();
  IAutomationFrame* frame = MainFrame();
  if (path.empty() || frame == nullptr) return Variant(int32_t(0));
  return Variant(int32_t(frame->GetMessageKind(path)));
}

Variant CFrameBufferProxy::GetErrorMessage(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant(channel ? channel->GetStatusText() : std::string());
}

void CFrameBufferProxy::SetErrorMessage(const DispatchArgs&, const Variant& value) {
  if (std::shared_ptr<CFrameBuffer> channel = GetChannel()) channel->PostStatusText(value.Str());
}

Variant CFrameBufferProxy::CanLoadMessage(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant::Bool(channel && !channel->IsBusy());
}

// True only when this channel could play beside the canvas's current one: the two must differ,
// both must be ready, and the machine must report more than one hardware thread. The library may
// report 0 when it cannot tell, which also gives false.
Variant CFrameBufferProxy::CanPlayMessage(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel || channel->IsBusy()) return Variant::Bool(false);
  CFrameBufferMgr* manager = Manager();
  std::shared_ptr<CFrameBuffer> canvas = manager ? manager->GetCurrentChannel() : nullptr;
  const bool ready = canvas && canvas != channel && channel->IsReadyForSecondPlay() && canvas->IsReadyForSecondPlay() &&
                     std::thread::hardware_concurrency() > 1;
  return Variant::Bool(ready);
}

// "Default", in any letter case, gives the channel's own transition; the second argument chooses
// between cut-in (true) and cut-out (false). Any other name is used to create a separate
// transition with the default length.
Variant CFrameBufferProxy::Effect(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return NoObject();
  const std::string& name = args.Str(0);
  CCutEffect* effect = nullptr;
  if (strcasecmp(name.c_str(), "Default") == 0) {
    CChannelCutTransitions* cuts = CutsOf(*channel);
    effect = cuts ? cuts->GetDefault(OptionalBool(args[1]) == 0) : nullptr;
    // The object gives one use back when it is destroyed. Without this one, that would take away
    // the use that belongs to the channel.
    if (effect) effect->AddUser();  // the object's own use
  } else {
    effect = CreateCutEffect(name, kDefaultCutEffectFrames, false);
  }
  if (effect == nullptr) return NoObject();
  return Variant::AttachDispatch(new CFBEffectProxy(effect, channel));
}

Variant CFrameBufferProxy::Load(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  IAutomationFrame* frame = MainFrame();
  MessageHub* hub = frame ? frame->GetHub() : nullptr;
  if (!channel || hub == nullptr) return Variant::Bool(false);
  const Variant& message = FollowReferences(args[0]);
  std::unique_ptr<std::string> name;
  // A message number becomes its decimal text, so 1234 is requested as "1234". Any type other than
  // these integers and text leaves the request without a name.
  if (message.Type() == VT_I2 || message.Type() == VT_I4) name = std::make_unique<std::string>(std::to_string(message.IntValue()));
  else if (message.Type() == VT_BSTR) name = std::make_unique<std::string>(message.Str());
  try {
    // Without an output side, the channel is stopped before the new message is read.
    if (channel->GetOutputSceneManager() == nullptr) Stop(DispatchArgs({Variant::Missing()}));
    // The request stays on this stack: the sender waits for the handler's answer.
    ReadRequest request;
    request.text = std::move(name);
    request.channel = channel->GetNumber();
    // No event is needed, since Send returns only when the handler has finished.
    request.doneEvent = INVALID_HANDLE_VALUE;
    const LRESULT read = hub->Send(frame->GetReceiver(), kMsgChannelRead, 0, reinterpret_cast<LPARAM>(&request));
    return Variant::Bool(read != 0);
  } catch (const DispatchException&) {
    // Automation errors pass through to the script. This handler has to stand before the general
    // one, which turns other exceptions into a plain false.
    throw;
  } catch (const std::exception&) {
    return Variant::Bool(false);
  }
}

// Plays the channel's current canvas scene. With a wait argument of 0 it returns as soon as the
// main frame has answered the request; otherwise it waits first for the play to be taken and then
// for the scene to end, each with a time limit.
Variant CFrameBufferProxy::Play(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  IAutomationFrame* frame = MainFrame();
  MessageHub* hub = frame ? frame->GetHub() : nullptr;
  if (!channel || hub == nullptr) return Variant::Bool(false);
  const int32_t wait = args.I4(0);

  // The line's transitions take the channel: the cut-in brings the scene in, the cut-out takes the
  // scene on air away.
  const CFrameBuffer::CutTakeLine line{EffectOfArgument(args[2]), EffectOfArgument(args[1])};
  const bool cuts = line.cutIn != nullptr || line.cutOut != nullptr;
  // Both transitions go to the channel before the setup call, and the take is switched on last.
  if (cuts) {
    channel->SetTakeCutIn(line.cutIn);
    channel->SetTakeCutOut(line.cutOut);
    channel->SetupCutEffect(&line);  // with a rendering context current
    channel->SetCutTake(true);
  }
  // Undoes the settings on every way out, including the early returns and an exception. The
  // transitions belong to the script's objects, so the channel must not keep pointers to them.
  struct LineScope {
    CFrameBuffer& channel;
    bool cuts;
    ~LineScope() {
      if (!cuts) return;
      channel.SetCutTake(false);
      channel.SetTakeCutIn(nullptr);
      channel.SetTakeCutOut(nullptr);
    }
  } scope{*channel, cuts};

  // The scene that plays, noted by its serial: it is looked up again while the member waits.
  CSceneElements* noted = channel->GetCanvasSceneManager()->GetCurrentScene();
  // A scene pointer could dangle once messages are pumped, so only the number is kept; -1 means
  // there was no scene.
  const int32_t serial = noted ? noted->GetSerial() : -1;
  // The last frame's number plus one is the length: a scene whose last frame is 89 has 90 frames.
  const int32_t frames = noted && noted->GetSceneGraph() ? noted->GetSceneGraph()->GetLastOutFrameFiltered(false) + 1 : 0;

  auto request = std::make_unique<PlayRequest>();
  request->channel = channel->GetNumber();
  if (wait == 0) {
    // Sent, not posted, so the answer says whether the main frame accepted the play; nothing here
    // follows the scene to its end.
    const LRESULT result = hub->Send(frame->GetReceiver(), kMsgChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request)));
    return Variant::Bool(result != 0);
  }

  char eventName[64];
  std::snprintf(eventName, sizeof eventName, "PlayMsgDone%ld", long(std::clock()));
  // A manual-reset event, created unset: it stays set once signalled, so a signal that comes
  // before the wait begins is not missed.
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, eventName);
  struct EventScope {
    HANDLE event;
    ~EventScope() {
      if (event) CloseHandle(event);
    }
  } eventScope{done};
  // If the event could not be created, the request carries the invalid handle and the first wait
  // is skipped; the wait for the scene's end still runs.
  request->doneEvent = done ? done : INVALID_HANDLE_VALUE;
  // Posted because this thread goes on to wait with its own message pump, and the event takes the
  // place of the answer.
  if (!hub->Post(frame->GetReceiver(), kMsgChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request)))) {
    return Variant::Bool(false);
  }
  if (done && !WaitForEventPumping(done, kPlayGraceMs)) {
    AutomationLog("Plugin", 7, "FB%d Play: the main frame never took the play", channel->GetNumber());
    return Variant::Bool(false);
  }
  // Then until the scene has played out: its own length at the channel's rate, and a grace.
  const double rate = channel->GetFrameRate() > 0 ? channel->GetFrameRate() : 29.97;
  // For example, 90 frames at 29.97 frames a second give 3003 ms, to which the grace is added.
  const auto limit = uint32_t(double(frames) * 1000.0 / rate) + kPlayGraceMs;
  // The condition looks the scene up anew on each pass, because messages handled while pumping can
  // remove it.
  const bool ended = WaitPumping(
      [&] {
        CSceneElements* record = serial >= 0 ? channel->FindSceneByIndex(serial) : nullptr;
        CSceneGraph* graph = record ? record->GetSceneGraph() : nullptr;
        if (graph == nullptr) {
          // Waiting in the output side's queue it is not found yet; otherwise it has gone.
          CSceneManager* output = channel->GetOutputSceneManager();
          return output == nullptr || output->GetPendingCount() == 0;
        }
        // The scene counts as ended only when it no longer plays and, for each transition that was
        // given, the matching state bit of the record has cleared.
        if (graph->IsPlaying(false, false)) return false;
        if (line.cutIn && record->IsStateBit11()) return false;
        if (line.cutOut && record->IsStateBit10()) return false;
        return true;
      },
      limit);
  if (!ended) AutomationLog("Plugin", 7, "FB%d Play: the scene did not end in time", channel->GetNumber());
  return Variant::Bool(ended);
}

// With an output side the channel's own answer is returned, and 4 is always added to the caller's
// flags. Without one, playback is stopped directly.
Variant CFrameBufferProxy::Stop(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return Variant::Bool(false);
  if (channel->GetOutputSceneManager() != nullptr) return Variant::Bool(channel->StopOutput(FlagsOf(args[0]) | 4));
  // Nothing can be stopped on a channel numbered 0 or below unless its cue worker is running.
  if (channel->GetNumber() <= 0 && !channel->IsCueWorkerRunning()) return Variant::Bool(false);
  channel->StopPlayback(true);
  // Gives playback time to wind down while messages are still handled. The outcome of this wait is
  // not part of the answer: true means that the stop was requested.
  WaitForEventPumping(channel->GetPlayingEvent(), kStopWaitMs);
  return Variant::Bool(true);
}

Variant CFrameBufferProxy::ReleasePause(const DispatchArgs&) {
  if (std::shared_ptr<CFrameBuffer> channel = GetChannel()) channel->ReleaseKeyPause(2);
  return {};
}

Variant CFrameBufferProxy::SceneByID(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  // The identifier is the scene's serial number given as text. Text that does not start with a
  // number reads as 0, so serial 0 is then looked up.
  CSceneElements* record = channel ? channel->FindSceneByIndex(std::atoi(args.Str(0).c_str())) : nullptr;
  return SceneObject(record ? record->GetSceneGraph() : nullptr);
}

Variant CFrameBufferProxy::SceneByName(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  CSceneElements* record = channel ? channel->FindSceneByName(args.Str(0)) : nullptr;
  return SceneObject(record ? record->GetSceneGraph() : nullptr);
}

Variant CFrameBufferProxy::SceneByFilename(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  CSceneElements* record = channel ? channel->FindSceneByMessage(args.Str(0)) : nullptr;
  return SceneObject(record ? record->GetSceneGraph() : nullptr);
}

Variant CFrameBufferProxy::SceneByDescription(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  CSceneElements* record = channel ? channel->FindSceneByDescription(args.Str(0)) : nullptr;
  return SceneObject(record ? record->GetSceneGraph() : nullptr);
}

Variant CFrameBufferProxy::SelectScene(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  CSceneGraph* graph = channel ? SceneOfArgument(*channel, args[0]) : nullptr;
  if (graph == nullptr) return Variant::Bool(false);
  channel->SelectSceneInTree(graph->GetRecord());
  return Variant::Bool(true);
}

// Takes one of three ways: a scene on the output side is stopped and removed there, a canvas scene
// with others beside it is closed, and the last canvas scene is cleared. False means that the
// argument is no scene of this channel, or that the scene did not stop in time.
Variant CFrameBufferProxy::DeleteScene(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  CSceneGraph* graph = channel ? SceneOfArgument(*channel, args[0]) : nullptr;
  if (graph == nullptr) return Variant::Bool(false);
  CSceneElements* record = graph->GetRecord();
  AutomationLog("Plugin", 1, "FrameBuffer.DeleteScene called on SceneProxy %p; FB%d\n",
                static_cast<void*>(FollowReferences(args[0]).DispatchValue()), channel->GetNumber());
  const bool current = IsCurrent(*channel);
  // Noted before the wait, since the record may be deleted while messages are pumped.
  const int32_t serial = record->GetSerial();

  if (record->IsOnOutputSide() || graph->IsOutputLive()) {
    // A scene on air is stopped first: the play thread lets go of it before it is deleted.
    channel->StopOutput(4 | 1);
    CSceneManager* output = channel->GetOutputSceneManager();
    // The wait ends when the scene has gone or no longer plays. It is looked up by serial on each
    // pass and never through the old pointer.
    const bool stopped = WaitPumping(
        [&] {
          CSceneElements* now = channel->FindSceneByIndex(serial);
          return now == nullptr || !(now->GetSceneGraph() && now->GetSceneGraph()->IsPlaying(true, true));
        },
        kStopWaitMs);
    // From here on only this fresh pointer may be used; the earlier record and graph may no longer
    // exist.
    record = channel->FindSceneByIndex(serial);
    if (record == nullptr) return Variant::Bool(true);  // the play engine took it off already
    if (!stopped) return Variant::Bool(false);
    if (record->IsOnOutputSide()) {
      output->RemoveScene(record);
      // The record is deleted with a rendering context current. One is made current only if none
      // is, and released below only in that case, so a caller's context stays as it was.
      const bool made = !channel->IsAnyContextCurrent() && channel->MakeCanvasContextCurrent(true);
      // Has to come before the delete, because it is given the record itself.
      SceneMarks::Forget(*record);
      delete record;
      if (made) channel->MakeCanvasContextCurrent(false);
      if (current) NotifyDocument(*channel, kHintSceneTree);
      return Variant::Bool(true);
    }
  }
  // Also reached by a scene that was on air and, once stopped, is not on the output side.
  CSceneManager* canvas = channel->GetCanvasSceneManager();
  if (canvas->GetSceneCount() > 1) {
    // The channel closes the record with its contexts current and tells the document, which then
    // shows the scene left current.
    const bool wasCurrentScene = canvas->GetCurrentScene() == record;
    channel->CloseScene(0xC, record);
    if (current && wasCurrentScene) channel->ActivateScene(true);
    if (current) NotifyDocument(*channel, kHintSceneTree);
    return Variant::Bool(true);
  }
  // The last scene is cleared in place and not closed. A channel other than the current one gets
  // its new scene here.
  canvas->ClearAndReset();
  if (!current) channel->AddNewScene();
  return Variant::Bool(true);
}

Variant CFrameBufferProxy::AddScene(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return NoObject();
  CSceneGraph* graph = channel->AddNewScene();
  // Only the current channel's document is told, and only when a scene was made.
  if (graph && IsCurrent(*channel)) NotifyDocument(*channel, kHintSceneTree);
  return SceneObject(graph);
}

// Lists the channel's scenes as an array of scene objects. The argument picks the side: 0, missing
// or empty text means both, 2 the output side only, and any other value the canvas side only.
// Adding 100 asks for each scene's shared object instead of a new one, so 102 gives the shared
// objects of the output side.
Variant CFrameBufferProxy::Scenes(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return VariantArray({});
  const Variant& given = FollowReferences(args[0]);
  int32_t which = 0;
  if (!IsMissingArgument(given) && !(given.Type() == VT_BSTR && given.Str().empty())) which = VariantToInt(given);
  const bool shared = which >= 100;
  if (shared) which -= 100;
  std::vector<CSceneElements*> records;
  const bool canvasSide = which != 2;
  const bool outputSide = which == 0 || which == 2;
  if (canvasSide) channel->ListScenes(&records, false);
  if (outputSide) channel->ListScenes(&records, true);
  std::vector<Variant> objects;
  for (CSceneElements* record : records) {
    CSceneGraph* graph = record->GetSceneGraph();
    // A record without a scene graph is left out, so the array can be shorter than the list of
    // records.
    if (graph == nullptr) continue;
    if (shared) {
      objects.push_back(Variant::AttachDispatch(graph->GetProxy()));
      continue;
    }
    CSceneProxy::Binding binding;
    binding.scene = graph;
    binding.owner = m_owner.Get();
    // Set only for the objects made here; those from SceneObject keep the binding's default.
    binding.registerForRecording = true;
    objects.push_back(Variant::AttachDispatch(new CSceneProxy(binding)));
  }
  return VariantArray(objects);
}

Variant CFrameBufferProxy::GetUse1to1PixelAspect(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return Variant::Bool(false);
  int32_t value = channel->GetImportAspectSetting();
  // -1 marks a channel without a setting of its own; the main frame's mode then applies, or 0 when
  // there is no frame.
  if (value == -1) {
    IAutomationFrame* frame = MainFrame();
    value = frame ? frame->GetGraphicsImportAspectMode() : 0;
  }
  return Variant::Bool(value != 0);
}

// Writes the choice to the channel, to the main frame's default and to the board's registry key.
// The last two are skipped when the frame, the manager or the key is not available.
void CFrameBufferProxy::SetUse1to1PixelAspect(const DispatchArgs&, const Variant& value) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  if (!channel) return;
  const int32_t on = value.BoolValue() != VARIANT_FALSE ? 1 : 0;
  channel->SetImportAspectSetting(on);
  if (IAutomationFrame* frame = MainFrame()) frame->SetGraphicsImportAspectDefault(on);
  if (CFrameBufferMgr* manager = Manager()) {
    // The configuration keys count boards from 1 and the channel from 0, so board 0 uses key 1.
    if (HKEY key = manager->OpenBoardConfigKey(channel->GetBoardIndex() + 1, true)) {
      RegSetDword(key, kImportAspectValue, DWORD(on));
      RegCloseKey(key);
    }
  }
}

Variant CFrameBufferProxy::GetSerialNumber(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant(channel ? channel->GetSerialNumberText() : std::string());
}

Variant CFrameBufferProxy::GetState(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  // Taken as it is, without following references as other members do, because the reference itself
  // is needed to hand the value back.
  const Variant& place = args[1];
  int32_t value = 0;
  // The value goes through the caller's reference; without one there is no place for it.
  if (!channel || !place.IsByRef() || !channel->GetState(args.I4(0), &value)) return Variant::Bool(false);
  return Variant::Bool(place.AssignThroughRef(Variant(value)) == S_OK);
}

Variant CFrameBufferProxy::SetState(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = GetChannel();
  return Variant::Bool(channel && channel->SetState(args.I4(0), args.I4(1)));
}

// Answers true even when the channel has gone, as there is then nothing left to clear.
Variant CFrameBufferProxy::ClearClip(const DispatchArgs&) {
  if (std::shared_ptr<CFrameBuffer> channel = GetChannel()) channel->ClearClip();
  return Variant::Bool(true);
}

namespace {

DispatchTable MakeChannelTable() {
  using F = CFrameBufferProxy;
  // Arguments that may be left out, such as Stop's flags or the choice in Scenes, are declared as
  // variants: a missing argument arrives as a special variant value that a plain integer or string
  // type could not carry.
  return MemberList<F>()
      .ReadOnly("Name", VT_BSTR, &F::GetName)                                          // 1
      .ReadOnly("Resolution", VT_DISPATCH, &F::GetResolution)                          // 2
      .ReadOnly("IsHD", VT_BOOL, &F::GetIsHD)                                          // 3
      .ReadOnly("Playing", VT_BOOL, &F::GetPlaying)                                    // 4
      .ReadOnly("PlayingHw", VT_BOOL, &F::GetPlayingHw)                                // 5
      .ReadOnly("Capturing", VT_BOOL, &F::GetCapturing)                                // 6
      .ReadOnly("Scene", VT_DISPATCH, &F::GetScene)                                    // 7
      .ReadOnly("BoardType", VT_BSTR, &F::GetBoardType)                                // 8
      .ReadOnly("BoardNum", VT_I4, &F::GetBoardNum)                                    // 9
      .ReadOnly("FBIndex", VT_I2, &F::GetFBIndex)                                      // 10
      .ReadOnly("MessagePath", VT_BSTR, &F::GetMessagePath)                            // 11
      .ReadOnly("MessageNumber", VT_I4, &F::GetMessageNumber)                          // 12
      .ReadOnly("MessageType", VT_I4, &F::GetMessageType)                              // 13
      .Property("ErrorMessage", VT_BSTR, &F::GetErrorMessage, &F::SetErrorMessage)     // 14
      .Method("CanLoadMessage", {VT_VARIANT}, VT_BOOL, &F::CanLoadMessage)             // 15
      .Method("CanPlayMessage", {VT_VARIANT}, VT_BOOL, &F::CanPlayMessage)             // 16
      .Method("Effect", {VT_BSTR, VT_VARIANT}, VT_DISPATCH, &F::Effect)                // 17
      .Method("Play", {VT_I4, VT_VARIANT, VT_VARIANT}, VT_BOOL, &F::Play)              // 18
      .Method("Load", {VT_VARIANT, VT_VARIANT}, VT_BOOL, &F::Load)                     // 19
      .Method("Stop", {VT_VARIANT}, VT_BOOL, &F::Stop)                                 // 20
      .Method("ReleasePause", {}, VT_EMPTY, &F::ReleasePause)                          // 21
      .Method("SceneByID", {VT_BSTR}, VT_DISPATCH, &F::SceneByID)                      // 22
      .Method("SceneByName", {VT_BSTR}, VT_DISPATCH, &F::SceneByName)                  // 23
      .Method("SceneByFilename", {VT_BSTR}, VT_DISPATCH, &F::SceneByFilename)          // 24
      .Method("SceneByDescription", {VT_BSTR}, VT_DISPATCH, &F::SceneByDescription)    // 25
      .Method("SelectScene", {VT_VARIANT}, VT_BOOL, &F::SelectScene)                   // 26
      .Method("DeleteScene", {VT_VARIANT}, VT_BOOL, &F::DeleteScene)                   // 27
      .Method("AddScene", {}, VT_DISPATCH, &F::AddScene)                               // 28
      .Method("Scenes", {VT_VARIANT}, VT_VARIANT, &F::Scenes)                          // 29
      .Property("Use1to1PixelAspectForGraphicsImport", VT_BOOL, &F::GetUse1to1PixelAspect,
                &F::SetUse1to1PixelAspect)                                             // 30
      .ReadOnly("SerialNumber", VT_BSTR, &F::GetSerialNumber)                          // 31
      .Method("GetState", {VT_I4, VT_VARIANT}, VT_BOOL, &F::GetState)                  // 32
      .Method("SetState", {VT_I4, VT_I4}, VT_BOOL, &F::SetState)                       // 33
      .Method("ClearClip", {}, VT_BOOL, &F::ClearClip)                                 // 34
      .Build();
}

}  // namespace

const DispatchTable& CFrameBufferProxy::Table() const {
  // Built on the first call and shared by all channel objects.
  static const DispatchTable table = MakeChannelTable();
  return table;
}

// ---- the cut-transition object ----

const char* CutDirectionText(int32_t direction) {
  // The position in this list is the stored direction, so 2 is "Top". SetDirection searches the
  // same list, which keeps reading and writing in step; a number outside 0 to 3 gives an empty
  // string.
  static const char* const kNames[] = {"Left", "Right", "Top", "Bottom"};
  return direction >= 0 && direction < 4 ? kNames[direction] : "";
}

// Integers are taken as a frame count, and text is read as a timecode at the given rate. On false
// `frames` is untouched: that covers text which does not parse and every other type.
bool DurationFrames(const Variant& value, int32_t rate, int32_t* frames) {
  const Variant& given = FollowReferences(value);
  switch (given.Type()) {
    case VT_I2:
    case VT_I4:
    case VT_UI1:
      *frames = int32_t(given.IntValue());
      return true;
    case VT_BSTR: {
      const int32_t parsed = CSceneGraph::ParseTimecodeFrames(given.Str(), rate);
      if (parsed < 0) return false;
      *frames = parsed;
      return true;
    }
    default: return false;
  }
}

CFBEffectProxy::CFBEffectProxy(CCutEffect* effect, const std::shared_ptr<CFrameBuffer>& channel)
    : m_effect(effect), m_channel(channel), m_hasChannel(channel != nullptr) {
  // A transition that is not one of the channel's defaults belongs to this object. The constructor
  // adds no use itself, so the caller must hand one over along with the pointer.
  m_owns = ChannelSlot() == 0;
}

CFBEffectProxy::~CFBEffectProxy() {
  // Every object holds one use of its transition; a transition it owns goes with that use.
  if (m_effect) m_effect->ReleaseUser();
}

// Adds a use for the caller, who must release it. This object keeps its own use until it is
// destroyed, so both can hold the transition at once.
CCutEffect* CFBEffectProxy::TakeOver() {
  if (m_effect) m_effect->AddUser();
  m_owns = false;
  return m_effect;
}

// 1 means the channel's cut-in, 2 its cut-out, and 0 neither of them or a channel that has gone.
// It is worked out at each call because the channel can replace its transitions while this object
// lives.
int CFBEffectProxy::ChannelSlot() const {
  std::shared_ptr<CFrameBuffer> channel = m_channel.lock();
  CChannelCutTransitions* cuts = channel ? CutsOf(*channel) : nullptr;
  if (cuts == nullptr || m_effect == nullptr) return 0;
  if (cuts->GetDefault(false) == m_effect) return 1;
  if (cuts->GetDefault(true) == m_effect) return 2;
  return 0;
}

int32_t CFBEffectProxy::FrameRate() const {
  std::shared_ptr<CFrameBuffer> channel = m_channel.lock();
  // Timecodes need a whole rate, so 29.97 becomes 30 and 59.94 becomes 60; 30 also serves when the
  // channel has gone.
  return channel ? int32_t(std::lround(channel->GetFrameRate())) : 30;
}

// Has the channel make a new default for the slot and then moves this object over to it, so the
// script's variable goes on showing the channel's transition.
void CFBEffectProxy::ReplaceChannelTransition(int slot, const std::string& name, int32_t frames) {
  std::shared_ptr<CFrameBuffer> channel = m_channel.lock();
  CChannelCutTransitions* cuts = channel ? CutsOf(*channel) : nullptr;
  if (cuts == nullptr) return;
  // The channel's replacement keeps the old transition's length.
  if (m_effect && m_effect->GetParams()) m_effect->GetParams()->frames = frames;
  if (slot == 1) channel->SetCutEffectIn(name);
  else channel->SetCutEffectOut(name);
  CCutEffect* now = cuts->GetDefault(slot == 2);
  // The new use is added before the old one is released. If the channel kept the same transition,
  // the opposite order could drop its count to zero while it is still needed.
  if (now) now->AddUser();
  if (m_effect) m_effect->ReleaseUser();
  m_effect = now;
  m_owns = false;
}

Variant CFBEffectProxy::GetDirection(const DispatchArgs&) {
  CCutEffectParams* params = m_effect ? m_effect->GetParams() : nullptr;
  return Variant(std::string(params ? CutDirectionText(params->direction) : ""));
}

void CFBEffectProxy::SetDirection(const DispatchArgs&, const Variant& value) {
  CCutEffectParams* params = m_effect ? m_effect->GetParams() : nullptr;
  if (params == nullptr) return;
  // The names match in any letter case, and an unknown name leaves the direction as it was.
  for (int32_t direction = 0; direction < 4; ++direction) {
    if (strcasecmp(value.Str().c_str(), CutDirectionText(direction)) == 0) params->direction = direction;
  }
}

Variant CFBEffectProxy::GetType(const DispatchArgs&) {
  return Variant(m_effect ? m_effect->GetName() : std::string("None"));
}

// Setting the present type again changes nothing, so the parameters survive. A channel default is
// replaced within the channel and keeps its length; a transition outside the channel is exchanged
// for a new one with the default length.
void CFBEffectProxy::SetType(const DispatchArgs&, const Variant& value) {
  const std::string& name = value.Str();
  if (m_effect && strcasecmp(name.c_str(), m_effect->GetName().c_str()) == 0) return;
  if (const int slot = ChannelSlot(); slot != 0) {
    ReplaceChannelTransition(slot, name, m_effect ? m_effect->GetFrames() : kDefaultCutEffectFrames);
    return;
  }
  if (m_effect) m_effect->ReleaseUser();
  // If no transition is created for the name, the object is left without one: the type then reads
  // as "None", and setting the direction, fade or duration has no effect.
  m_effect = CreateCutEffect(name, kDefaultCutEffectFrames, false);
  m_owns = m_effect != nullptr;
}

Variant CFBEffectProxy::GetFade(const DispatchArgs&) {
  CCutEffectParams* params = m_effect ? m_effect->GetParams() : nullptr;
  // Without parameters the fade reads as true.
  return Variant::Bool(params == nullptr || params->fade);
}

void CFBEffectProxy::SetFade(const DispatchArgs&, const Variant& value) {
  if (CCutEffectParams* params = m_effect ? m_effect->GetParams() : nullptr) params->fade = value.BoolValue() != VARIANT_FALSE;
}

Variant CFBEffectProxy::GetDuration(const DispatchArgs&) {
  CCutEffectParams* params = m_effect ? m_effect->GetParams() : nullptr;
  // An empty value, not 0, tells a script that there is no duration to read.
  return params ? Variant(params->frames) : Variant();
}

void CFBEffectProxy::SetDuration(const DispatchArgs&, const Variant& value) {
  CCutEffectParams* params = m_effect ? m_effect->GetParams() : nullptr;
  int32_t frames = 0;
  if (params == nullptr || !DurationFrames(value, FrameRate(), &frames)) return;
  params->frames = frames;
  // For a channel default, changing the parameters is followed by a replacement of the same type,
  // which takes over the new length.
  if (const int slot = ChannelSlot(); slot != 0) ReplaceChannelTransition(slot, m_effect->GetName(), frames);
}

namespace {

DispatchTable MakeEffectTable() {
  using E = CFBEffectProxy;
  // Duration is declared as a variant because it takes either a frame count or a timecode text.
  return MemberList<E>()
      .Property("Direction", VT_BSTR, &E::GetDirection, &E::SetDirection)  // 1
      .Property("Type", VT_BSTR, &E::GetType, &E::SetType)                 // 2
      .Property("Fade", VT_BOOL, &E::GetFade, &E::SetFade)                 // 3
      .Property("Duration", VT_VARIANT, &E::GetDuration, &E::SetDuration)  // 4
      .Build();
}

}  // namespace

const DispatchTable& CFBEffectProxy::Table() const {
  static const DispatchTable table = MakeEffectTable();
  return table;
}

}  // namespace kesto
