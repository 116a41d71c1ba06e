// The scene object's playout: putting its scene on air and waiting for its end, erasing, the cut
// transitions of the next Play, taking an on-air scene back to the canvas, and the play-state and
// pause questions.
//
// Play reads the scene under the object's lock but waits without it: every poll takes the lock again
// and ends the wait once the scene has detached the object, so a scene deleted on another thread
// meanwhile never waits on a Play.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasProxy.h"
#include "automation/FrameBufferProxy.h"
#include "automation/SceneProxy.h"
#include "automation/ScriptingHost.h"
#include "automation/Waits.h"
#include "canvas/MfcglView.h"
#include "control/ZltRequests.h"
#include "document/TimelineDoc.h"
#include "effects/CutEffect.h"
#include "platform/CommandTarget.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr UINT kPlayMessage = 1141;
constexpr UINT kSceneEraseMessage = 1634;  // an erase handed to the user-interface thread
constexpr UINT kPlayCurrentFrameCommand = 41136;
constexpr UINT kEraseCommand = 33110;
constexpr UINT kTransferSceneCommand = 1543;
constexpr uint32_t kPollMs = 10;
constexpr uint32_t kFinalPollCount = 5;
constexpr uint32_t kEmptyManagerPauseMs = 200;

enum PlayMode : int16_t { kPlayPreview = 0, kPlayOutput = 1, kPlayOutputAll = 2, kPlayOutputCurrentFrame = 3 };

enum EraseKind : int16_t {
  kEraseTextActiveWindow = 0,
  kEraseAllText = 1,
  kEraseScene = 2,
  kEraseAllOutput = 3,
  kEraseActiveOutput = 4,
  kEraseOutput1 = 5,
  kEraseOutput4 = 8,
  kEraseTemplatesLeaveText = 9,
  kEraseScenes = 10,
};

IAutomationFrame* PlayoutFrame() { return AutomationMainFrame(); }

CMfcglView* PlayoutCanvas() { return GetBoundCanvasView(); }

CTimelineDoc* PlayoutDocument() {
  CMfcglView* view = PlayoutCanvas();
  return view ? view->GetDocument() : nullptr;
}

std::string EffectText(const CCutEffect* effect) {
  if (effect == nullptr) return "None";
  char text[160];
  std::snprintf(text, sizeof text, "%p %s %d", static_cast<const void*>(effect), effect->GetName().c_str(),
                effect->GetFrames());
  return text;
}

// The transition a SetEffects argument carries over to the line: one use for the line, and the
// effect object no longer owns it.
CCutEffect* TakeEffectOf(const Variant& value) {
  const Variant& given = FollowReferences(value);
  if (given.Type() != VT_DISPATCH) return nullptr;
  auto* object = dynamic_cast<CFBEffectProxy*>(given.DispatchValue());
  if (object == nullptr || object->GetEffect() == nullptr) return nullptr;
  return object->TakeOver();
}

// The channel a scene names, whether or not it still holds the scene's record.
std::shared_ptr<CFrameBuffer> NamedChannel(CSceneGraph* scene) {
  if (scene == nullptr || scene->GetChannel() == nullptr) return nullptr;
  CFrameBufferMgr* manager = GetAutomationServices().ChannelManager();
  return manager ? manager->GetChannel(scene->GetChannel()->GetChannelNumber()) : nullptr;
}

// Takes a channel's output off air: the play engine's output side, then the channel's board clips.
void EraseOutputOf(CTimelineDoc& document, CFrameBuffer& channel) {
  CSceneManager* output = channel.GetOutputSceneManager();
  if (output != nullptr && (output->GetSceneCount() > 0 || output->GetPendingCount() > 0)) channel.StopOutput(4 | 1);
  document.StopClips(&channel);
}

// Whether something is still on the channel's air: scenes on its output side, or, for a channel
// whose board plays without one, its play.
bool StillOnAir(const CFrameBuffer& channel) {
  const CSceneManager* output = channel.GetOutputSceneManager();
  if (output != nullptr) return output->GetSceneCount() > 0 || output->GetPendingCount() > 0;
  return channel.IsPlaying();
}

// The text of an erase that left a channel on air (empty when every channel it named is clear).
std::string EraseFailure(const std::vector<std::shared_ptr<CFrameBuffer>>& named) {
  for (const std::shared_ptr<CFrameBuffer>& channel : named) {
    if (channel && StillOnAir(*channel))
      return "Channel " + std::to_string(channel->GetNumber()) + " is still on air after the erase";
  }
  return {};
}

}  // namespace

void CSceneProxy::AfterFailure(const std::shared_ptr<CFrameBuffer>& given, const char* member) {
  AutomationLog("Plugin", 7, "Caught exception in %s() in CSceneInterface", member);
  // The list's lock before the object's, as the scene takes them when it detaches its objects.
  std::lock_guard links(CSceneGraph::AutomationObjectsLock());
  std::lock_guard lock(m_lock);
  m_stopWaiting = true;
  if (m_scene == nullptr) return;
  std::shared_ptr<CFrameBuffer> channel = given ? given : NamedChannel(m_scene);
  CSceneElements* record = m_scene->GetRecord();
  if (channel && record && !channel->HoldsScene(record)) {
    m_scene->RemoveAutomationObject(this);
    m_scene = nullptr;
  }
}

// ---- Play ----

Variant CSceneProxy::Play(const DispatchArgs& args) {
  const int16_t mode = args.I2(0);
  int16_t wait = args.I2(1);
  std::shared_ptr<CFrameBuffer> channel;
  // A take's transitions leave the channel when the member returns.
  struct TakeScope {
    CFrameBuffer* channel = nullptr;
    ~TakeScope() {
      if (channel == nullptr) return;
      channel->SetCutTake(false);
      channel->SetTakeCutIn(nullptr);
      channel->SetTakeCutOut(nullptr);
    }
  } take;
  try {
    CSceneGraph* scene = nullptr;
    CSceneElements* record = nullptr;
    CCutEffect* effectIn = nullptr;
    CCutEffect* effectOut = nullptr;
    bool hasLine = false;
    bool live = false;
    {
      std::lock_guard lock(m_lock);
      scene = m_scene;
      channel = ChannelOf(scene);
      record = scene ? scene->GetRecord() : nullptr;
      if (m_effects) {
        hasLine = true;
        effectIn = m_effects->in;
        effectOut = m_effects->out;
      }
      if (scene) live = scene->IsOutputLive();
    }
    const bool onInterface = OnUserInterfaceThread();
    const bool newEngine = channel && channel->GetOutputSceneManager() != nullptr;
    IAutomationFrame* frame = PlayoutFrame();
    MessageHub* hub = frame ? frame->GetHub() : nullptr;
    bool started = false;

    switch (mode) {
      case kPlayOutput: {
        if (scene == nullptr || !channel || record == nullptr) break;
        channel->SetCurrentSceneOn(record, live && newEngine);
        channel->SetOutputSwapped(live);
        if (hasLine && (effectIn || effectOut)) {
          AutomationLog("Effects", 1, "Scene.Play(%d, %d) EffIn=%s EffOut=%s", int(mode), int(wait),
                        EffectText(effectIn).c_str(), EffectText(effectOut).c_str());
          channel->SetTakeCutIn(effectIn);
          channel->SetTakeCutOut(effectOut);
          const CFrameBuffer::CutTakeLine line{effectOut, effectIn};
          channel->SetupCutEffect(&line);
          channel->SetCutTake(true);
          take.channel = channel.get();
          if (hub == nullptr) break;
          auto request = std::make_unique<PlayRequest>();
          request->channel = channel->GetNumber();
          if (!newEngine && wait == 0) {
            hub->Send(frame->GetReceiver(), kPlayMessage, WPARAM(-1), 0, ParamBlock(std::move(request)));
            started = true;
            break;
          }
          char name[64];
          std::snprintf(name, sizeof name, "PlayMsgDone%ld", long(std::clock()));
          HANDLE done = CreateEvent(nullptr, TRUE, FALSE, name);
          struct EventScope {
            HANDLE event;
            ~EventScope() {
              if (event) CloseHandle(event);
            }
          } eventScope{done};
          request->doneEvent = done ? done : INVALID_HANDLE_VALUE;
          if (!hub->Post(frame->GetReceiver(), kPlayMessage, WPARAM(-1), 0, ParamBlock(std::move(request)))) break;
          if (done) WaitForEventPumping(done, CFrameBufferProxy::kPlayGraceMs);
          if (!newEngine) WaitForEventPumping(channel->GetPlayingEvent(), CFrameBufferProxy::kPlayGraceMs);
          started = true;
          // Without the output side the channel's own play has been waited for already.
          if (wait != 0 && !newEngine) wait = 0;
        } else if (onInterface) {
          started = true;
          channel->StartPlayback(true);
        } else if (hub != nullptr) {
          auto request = std::make_unique<PlayRequest>();
          request->channel = channel->GetNumber();
          request->doneEvent = INVALID_HANDLE_VALUE;
          hub->Send(frame->GetReceiver(), kPlayMessage, WPARAM(-1), 0, ParamBlock(std::move(request)));
          started = true;
        }
        break;
      }
      case kPlayOutputCurrentFrame:
        if (CMfcglView* view = PlayoutCanvas()) view->OnCmdMsg(kPlayCurrentFrameCommand, CN_COMMAND, nullptr);
        break;
      case kPlayOutputAll:
        if (channel) {
          CFrameBufferMgr* manager = GetAutomationServices().ChannelManager();
          started = manager != nullptr && manager->SyncPlayChannels1To5() != nullptr;
        }
        break;
      case kPlayPreview:
        if (CMfcglView* view = PlayoutCanvas()) started = view->StartPlayback();
        break;
      default: break;
    }

    {
      std::lock_guard lock(m_lock);
      m_stopWaiting = false;
    }
    if (scene == nullptr || wait == 0 || !started) return {};

    int32_t preload = 2;
    {
      std::lock_guard lock(m_lock);
      if (m_scene) preload = std::max(2, m_scene->GetPreloadFrame());
    }
    double rate = channel ? double(channel->GetFrameRate()) : 0.0;
    if (!(rate > 0)) rate = 29.97;
    IWaitClock& clock = GetWaitClock();
    uint32_t counter = 0;
    bool answered = false;
    bool finished = false;
    for (;;) {
      {
        std::lock_guard lock(m_lock);
        if (m_scene == nullptr) break;  // detached: the scene went
        const bool stop = m_stopWaiting;
        if ((answered && finished) || stop) {
          if (counter >= kFinalPollCount) break;
          ++counter;
        } else if (counter < kFinalPollCount) {
          ++counter;
        }
        if (!stop) {
          // Queued for the output side, playing, or still animating, or a transition still running.
          CSceneManager* output = channel ? channel->GetOutputSceneManager() : nullptr;
          CSceneElements* now = m_scene->GetRecord();
          const bool queued = output != nullptr && output->GetPendingCount() > 0;
          const bool cutsRunning = now && ((effectIn && now->IsStateBit11()) || (effectOut && now->IsStateBit10()));
          finished = !queued && !cutsRunning && !m_scene->IsPlaying(false, false) && m_scene->IsFinished();
          answered = true;
          if (!finished) counter = kFinalPollCount + 1;
        }
      }
      if (onInterface) {
        try {
          PumpPendingMessages();
        } catch (const DispatchException&) {
          // The program is shutting down: the macro ends with it.
          (void)GetScriptingHost().AbortMacro();
          return {};
        }
      }
      clock.Sleep(kPollMs);
      if (IsThreadAbortFlagSet()) RaiseAutomationError(kAutoErrAbort, "Escape key hit");
    }
    bool settle = false;
    {
      std::lock_guard lock(m_lock);
      settle = m_scene != nullptr && channel && !m_stopWaiting;
    }
    // The last frames still on their way to the output.
    if (settle) clock.Sleep(uint32_t(double(preload + 12) * (1.0 / rate) * 1000.0));
  } catch (const std::exception&) {
    AfterFailure(channel, "Play");
  }
  return {};
}

// ---- Erase ----

Variant CSceneProxy::Erase(const DispatchArgs& args) {
  const int16_t kind = args.I2(0);
  CSceneGraph* scene = nullptr;
  std::shared_ptr<CFrameBuffer> channel;
  std::string name;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene;
    channel = ChannelOf(scene);
    if (scene) {
      CSceneElements* record = scene->GetRecord();
      name = record && !record->GetName().empty() ? record->GetName() : scene->GetName();
    }
  }
  if (scene == nullptr || PlayoutDocument() == nullptr) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Scene");
  AutomationLog("Plugin", 1, "Erase(%d) called on SceneProxy %p (%s)\n", int(kind), static_cast<void*>(this), name.c_str());
  // The document is the user-interface thread's. An erase is checked afterwards: the channels it took
  // off air must be clear.
  std::string failure;
  RunOnUserInterface(kSceneEraseMessage, [&]() -> LRESULT {
    CTimelineDoc* document = PlayoutDocument();
    if (document == nullptr) return 0;
    CFrameBufferMgr* manager = GetAutomationServices().ChannelManager();
    std::vector<std::shared_ptr<CFrameBuffer>> named;
    auto every = [&] {
      if (manager == nullptr) return;
      for (int32_t number = 1; number <= manager->GetHighestChannelNumber(); ++number)
        if (std::shared_ptr<CFrameBuffer> each = manager->GetChannel(number)) named.push_back(each);
    };
    // The text erases go through the erase dialog's choice, which the document would remember.
    const int32_t lastFlags = document->GetLastEraseFlags();
    const int32_t lastScope = document->GetLastEraseScope();
    switch (kind) {
      case kEraseTextActiveWindow:
        document->EraseByChoice(0, 0x04);
        document->SetLastErase(lastFlags, lastScope);
        break;
      case kEraseAllText:
        document->EraseByChoice(1, 0x04);
        document->SetLastErase(lastFlags, lastScope);
        break;
      case kEraseScene:
        // The scene goes, and with it what its channel has on air from it.
        document->EraseScene();
        if (channel) {
          EraseOutputOf(*document, *channel);
          named.push_back(channel);
        }
        break;
      case kEraseAllOutput:
        document->EraseAllOutputs();
        every();
        break;
      case kEraseActiveOutput:
        if (!channel) break;
        EraseOutputOf(*document, *channel);
        named.push_back(channel);
        break;
      case kEraseTemplatesLeaveText:
        document->EraseByChoice(0, 0x20);
        document->SetLastErase(lastFlags, lastScope);
        break;
      case kEraseScenes: {
        // The main frame's erase when it has one; else every output and the canvas scene go.
        IAutomationFrame* frame = PlayoutFrame();
        if (frame == nullptr || !frame->RunCommand(kEraseCommand)) {
          document->EraseAllOutputs();
          document->EraseScene();
        }
        every();
        break;
      }
      default:
        if (kind >= kEraseOutput1 && kind <= kEraseOutput4) {
          std::shared_ptr<CFrameBuffer> numbered = manager != nullptr ? manager->GetChannel(kind - 4) : nullptr;
          if (!numbered) break;
          EraseOutputOf(*document, *numbered);
          named.push_back(numbered);
        }
        break;
    }
    failure = EraseFailure(named);
    return 1;
  });
  if (!failure.empty()) RaiseAutomationError(kAutoErrInvalidItem, failure);
  return {};
}

// ---- the cut transitions of the next Play ----

Variant CSceneProxy::SetEffects(const DispatchArgs& args) {
  {
    std::lock_guard lock(m_lock);
    m_effectIn = FollowReferences(args[0]);
    m_effectOut = FollowReferences(args[1]);
  }
  bool ran = false;
  const LRESULT applied = RunOnUserInterface(
      kMsgSceneEffects, [this] { return LRESULT(ApplyEffects() ? 1 : 0); }, &ran);
  return Variant::Bool(ran && applied != 0);
}

bool CSceneProxy::ApplyEffects() {
  ClearEffectsLineHere();
  std::shared_ptr<CFrameBuffer> channel;
  Variant in, out;
  {
    std::lock_guard lock(m_lock);
    channel = ChannelOf(m_scene);
    if (!channel) return false;  // the arguments stay for the next call
    in = m_effectIn;
    out = m_effectOut;
  }
  auto line = std::make_unique<EffectsLine>();
  line->in = TakeEffectOf(in);
  line->out = TakeEffectOf(out);
  const bool any = line->in != nullptr || line->out != nullptr;
  if (any) {
    const CFrameBuffer::CutTakeLine take{line->out, line->in};
    channel->SetupCutEffect(&take);
  }
  AutomationLog("Effects", 1, "Scene.SetEffects pline=%p EffIn=%s EffOut=%s", static_cast<void*>(line.get()),
                EffectText(line->in).c_str(), EffectText(line->out).c_str());
  std::lock_guard lock(m_lock);
  if (any) m_effects = std::move(line);
  m_effectIn.Clear();
  m_effectOut.Clear();
  return true;
}

// ---- back to the canvas ----

Variant CSceneProxy::ToCanvas(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel;
  try {
    CSceneElements* record = nullptr;
    bool viaView = false;
    CSceneManager* left = nullptr;
    {
      std::lock_guard lock(m_lock);
      if (m_scene == nullptr || !m_scene->IsOutputLive()) return {};
      m_stopWaiting = true;
      channel = ChannelOf(m_scene);
      record = m_scene->GetRecord();
      if (!channel || record == nullptr) return {};
      if (channel->IsCurrentChannel()) {
        channel->SelectSceneInTree(record);
        viaView = true;
      } else {
        left = CSceneManager::FromOwner(record->GetOwner());
        {
          std::lock_guard render(m_scene->RenderLock());
          if (left) left->RemoveScene(record);
          channel->GetCanvasSceneManager()->AddScene(record, 2);
        }
        channel->SelectSceneInTree(record);
      }
    }
    if (viaView) {
      if (CMfcglView* view = PlayoutCanvas()) view->OnCmdMsg(kTransferSceneCommand, CN_COMMAND, nullptr);
    } else if (left && left != channel->GetCanvasSceneManager() && left->GetSceneCount() == 0) {
      GetWaitClock().Sleep(kEmptyManagerPauseMs);
      left->StartPlayThread();
    }
  } catch (const std::exception&) {
    AfterFailure(channel, "ToCanvas");
  }
  return {};
}

// ---- play state and pauses ----

Variant CSceneProxy::IsOnOutput(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant::Bool(m_scene != nullptr && m_scene->IsOutputLive());
}

Variant CSceneProxy::GetInTransfer(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant::Bool(m_scene != nullptr && !m_scene->IsPlaying(false, false) && m_scene->IsPlaying(true, true));
}

Variant CSceneProxy::GetAnimating(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant::Bool(m_scene != nullptr && m_scene->IsBusy());
}

Variant CSceneProxy::IsPaused(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  CNodeAnimation* main = m_scene ? m_scene->GetMainAnimation() : nullptr;
  const int32_t trigger = main ? main->GetEndTriggerMode() : 0;
  return Variant::Bool(trigger == 1 || trigger == 3);
}

Variant CSceneProxy::ReleasePause(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel;
  try {
    std::lock_guard lock(m_lock);
    if (m_scene == nullptr) return {};
    channel = ChannelOf(m_scene);
    CNodeAnimation* main = m_scene->GetMainAnimation();
    const int32_t trigger = main ? main->GetEndTriggerMode() : 0;
    if (trigger == 1) m_scene->ReleaseEndTriggers();
    else if (trigger == 3) m_scene->FireEndGpi();
  } catch (const std::exception&) {
    AfterFailure(channel, "ReleasePause");
  }
  return {};
}

}  // namespace kesto
