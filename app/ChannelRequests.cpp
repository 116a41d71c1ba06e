// Requests that read a message into a given channel, play a channel, read and play in one go, read
// with an effects file, and put the current channel's canvas scene on air.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/MainFrame.h"
#include "boards/zirn/ZirnPanel.h"
#include "platform/Paths.h"

namespace kesto {
namespace {

constexpr WPARAM kMinusOne = WPARAM(-1);

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A decimal text as a message number; -1 when it is too large for one.
int NumberOfDigits(const std::string& digits) {
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > 0x7FFFFFFF) return -1;
  }
  return int(value);
}

std::string FormatChannel(const char* format, int channel) {
  char text[256];
  std::snprintf(text, sizeof text, format, channel);
  return text;
}

// Switches "AUTOPLAY_ON_READ" off for a read and restores it afterwards.
class AutoplayOff {
public:
  AutoplayOff(CMainFrame& frame, bool off) : m_frame(frame), m_saved(frame.GetAutoplayOnRead()) {
    if (off) m_frame.SetAutoplayOnRead(0);
  }
  ~AutoplayOff() { m_frame.SetAutoplayOnRead(m_saved); }
  AutoplayOff(const AutoplayOff&) = delete;
  AutoplayOff& operator=(const AutoplayOff&) = delete;

private:
  CMainFrame& m_frame;
  int m_saved;
};

}  // namespace

// An all-digit text reads by number; any other text by path (the read takes the text).
int CMainFrame::ReadByText(std::unique_ptr<std::string> text, RequestOrigin origin) {
  if (!text || text->empty()) return 0;
  if (AllDigits(*text)) {
    int number = NumberOfDigits(*text);
    if (number >= 0) return OnReadMessage(number, nullptr, false, origin);
  }
  return OnReadMessage(-1, std::move(text), false, origin);
}

int CMainFrame::OnChannelRead(WPARAM playlistLine, ReadRequest* request, std::unique_ptr<ReadRequest> owned) {
  (void)playlistLine;  // -1 marked a heap block; `owned` holds it and frees it on every return
  (void)owned;
  if (request == nullptr) return 0;
  ICanvasLink* canvas = GetCanvasView();
  IReadDocument* document = canvas != nullptr ? canvas->GetDocument() : nullptr;
  const int32_t channel = request->channel;
  auto setEvent = [&] {
    if (IsDoneEvent(request->doneEvent)) SetEvent(request->doneEvent);
  };

  if (Logging() && request->text) {
    char line[2048];
    if (!m_templateBasePath.empty()) {
      std::snprintf(line, sizeof line, "FB%d Read: %s (Base %s)", channel, request->text->c_str(), m_templateBasePath.c_str());
    } else {
      std::snprintf(line, sizeof line, "FB%d Read: %s", channel, request->text->c_str());
    }
    Log(line, "Automation");
  }

  if (channel != 0) {
    if (canvas == nullptr || document == nullptr) {
      setEvent();
      return 0;
    }
    if (GetAutoplayOnRead() == 0 && m_messages.hideSceneWindows) m_messages.hideSceneWindows(true);
    if (document->GetChannelCount() > 1 && channel != document->GetCurrentChannelNumber() &&
        document->GetChannel(channel) != nullptr) {
      Log(FormatChannel("Set active channel: %d", channel), "Automation");
      document->SetActiveChannel(channel);
      if (m_messages.clearPlayoutPage) m_messages.clearPlayoutPage();
    }
  }

  int result = 0;
  {
    // A sender that waits on its event decides itself when to play.
    AutoplayOff autoplay(*this, IsDoneEvent(request->doneEvent));
    int32_t before = document != nullptr ? document->GetCurrentChannelNumber() : 0;
    result = ReadByText(std::move(request->text), request->origin);
    if (result != 0) {
      if (IReadDocument* now = GetActiveDocument(); now != nullptr && now->HasChannelManager()) {
        now->UpdateBoardPanelChannel(before);
        now->ClonePreview();
      }
    }
  }
  if (m_messages.setPlaylistReadDone) m_messages.setPlaylistReadDone(result != 0);
  setEvent();
  if (channel != 0 && m_messages.hideSceneWindows) m_messages.hideSceneWindows(false);
  return result;
}

int CMainFrame::OnChannelPlay(WPARAM endFrameParam, PlayRequest* request) {
  if (request == nullptr) return 0;
  const bool eventCounts = IsDoneEvent(request->doneEvent);
  bool eventSet = false;
  auto setEvent = [&] {
    if (eventCounts && !eventSet) SetEvent(request->doneEvent);
    eventSet = true;
  };
  const int32_t channelNumber = request->channel;
  int endFrame = endFrameParam == kMinusOne ? -1 : int(intptr_t(endFrameParam));

  if (Logging()) {
    std::string line = FormatChannel("FB%d Play", channelNumber);
    if (request->name) line += " (" + *request->name + ")";
    Log(line, "Automation");
  }

  int result = 0;
  ICanvasLink* canvas = GetCanvasView();
  IReadDocument* document = canvas != nullptr ? canvas->GetDocument() : nullptr;
  bool squeeze = channelNumber >= 11 && channelNumber <= 30 && m_messages.isZirnPanelChannel &&
                 m_messages.isZirnPanelChannel(channelNumber) && m_messages.playSqueezebackEffect;
  if (canvas == nullptr) {
    // Nothing to play without a canvas.
  } else if (squeeze) {
    std::optional<bool> executed = m_messages.playSqueezebackEffect(channelNumber);
    if (executed && *executed) result = 1;
    char line[128];
    std::snprintf(line, sizeof line, "Squeezeback Effect %d %s", channelNumber,
                  result != 0 ? "executed" : "NOT EXECUTED!");
    Log(line, "Main");
  } else if (channelNumber != 0) {
    IReadChannel* channel = document != nullptr ? document->GetChannel(channelNumber == -1 ? 0 : channelNumber) : nullptr;
    if (channel != nullptr) {
      if (!eventCounts && channelNumber != -1 && channelNumber != document->GetCurrentChannelNumber()) {
        Log(FormatChannel("Channel %d not active...", channelNumber), "Automation");
        if (document->GetChannelCount() > 1) document->SetActiveChannel(channelNumber);
      }
      if (channel->IsExternalBoard()) {
        result = channel->BoardPlay(request->boardParams) ? 1 : 0;
        setEvent();
      } else {
        if (request->boardParams != nullptr) {
          bool playing = channel->IsPlaying();
          channel->SetPlaying(true);
          if (channel->IsLooping()) channel->StopLooping();
          channel->TakeWithEffect(request->boardParams);
          channel->SetPlaying(playing);
          endFrame = -1;
        }
        int32_t last = channel->GetLastKindRead();
        if (last != 9984 && last != 19751 && last != 0x43000000) result = canvas->PlayScene(0, endFrame);
      }
    }
  } else {
    result = canvas->StartPlayback();
    // The canvas plays: the board panel's page-locked field memory goes back.
    if (CZirnPanel* panel = GetZirnPanel()) panel->DeleteMemoryManager();
  }
  if (m_messages.setPlaylistReadDone) m_messages.setPlaylistReadDone(false);
  setEvent();
  return result;
}

int CMainFrame::OnReadAndPlay(ReadRequest* request) {
  if (request == nullptr) return 0;
  int result = 0;
  {
    AutoplayOff autoplay(*this, true);
    result = ReadByText(std::move(request->text), request->origin);
  }
  if (result != 0) {
    ICanvasLink* canvas = GetCanvasView();
    if (canvas != nullptr) result = request->channel != 0 ? canvas->PlayScene(0, -1) : canvas->StartPlayback();
  }
  if (IsDoneEvent(request->doneEvent)) SetEvent(request->doneEvent);
  return result;
}

int CMainFrame::OnReadWithEffects(ReadWithEffectsText* message, PlayRequest* request) {
  if (request == nullptr) return 0;
  IReadDocument* document = GetActiveDocument();
  if (document == nullptr) return 0;
  {
    AutoplayOff autoplay(*this, true);
    if (message != nullptr && message->text && !message->text->empty()) {
      ReadByText(std::move(message->text), RequestOrigin::Local);
    } else if (message == nullptr && m_messages.updateTimeDisplay) {
      m_messages.updateTimeDisplay();
    }
  }
  if (request->name && !request->name->empty()) {
    document = GetActiveDocument();
    // Only a file name: the effects folder is where effects files live.
    std::string name = Paths::FileName(*request->name);
    if (document != nullptr && !name.empty()) {
      const std::string folder = GetAssetDirectory("EFFECTS");
      // A folder of this machine takes its own separator; a stored Windows one a backslash.
      const char separator = Paths::IsNativeAbsolute(folder) ? '/' : '\\';
      document->ReadEffectsFile(folder + separator + name + ".efx");
    }
  }
  return 1;
}

int CMainFrame::OnTransferToAir(WPARAM channelParam, LPARAM transfer) {
  (void)channelParam;  // the current channel is the one that goes to air
  ICanvasLink* canvas = GetCanvasView();
  IReadDocument* document = canvas != nullptr ? canvas->GetDocument() : nullptr;
  if (document == nullptr) return 0;
  IReadChannel* channel = document->GetChannel(0);
  if (channel == nullptr || !channel->HasSceneGraph()) return 0;
  if (transfer == 0) return 1;

  const int32_t number = channel->Number();
  SetRemoteBusy(true);
  channel->ActivateDefaultTransition();
  (void)canvas->GetCurrentFrame();
  canvas->SetChannelFrame(0);
  canvas->ActivateFrame();
  if (Logging()) {
    std::string in = channel->CutInName(), out = channel->CutOutName();
    char line[1024];
    std::snprintf(line, sizeof line, "FB%d Transfer: %d (%s\\%s)", number, channel->GetSceneMessageNumber(),
                  in.empty() ? "None" : in.c_str(), out.empty() ? "None" : out.c_str());
    Log(line, "Automation");
  }
  canvas->RunCommand(msg::kTransferCommand);
  try {
    // Keep the user-interface thread answering while the output side plays the transition. The
    // canvas is looked up afresh: a message handled meanwhile may have closed it.
    for (ICanvasLink* now = canvas; now != nullptr && now->IsPlaying();) {
      now->PumpMessages();
      now = GetCanvasView();
      // Yield the processor between pumps instead of spinning on an empty queue.
      if (now != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } catch (...) {
    Log(FormatChannel("FB%d Transfer Caused Exception", number), "Automation", 7);
  }
  Log(FormatChannel("FB%d Transfer Completed", number), "Automation");
  SetRemoteBusy(false);
  return 1;
}

}  // namespace kesto
