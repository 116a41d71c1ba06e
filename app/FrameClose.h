#pragma once
// Closing the main frame: the parts that may refuse, playback and the playlist stopped, the outputs
// erased, the version record, preferences and layout written, the device threads shut down, then the
// frame goes. Under the automation UI the frame hides instead and tells its client. The program fills
// in the steps; a step without its service is skipped.

#include <functional>
#include <string>

namespace kesto {

struct VersionRecord {
  std::string version;  // with its run-mode prefix
  std::string build;
  std::string system;  // the hardware model's name
  std::string vga;     // the OpenGL renderer
};
// The four values at the registry root.
bool WriteVersionRecord(const VersionRecord& record);
VersionRecord ReadVersionRecord();

struct CloseServices {
  std::function<bool()> modalSuppressorOn;
  std::function<void(bool on)> setModalSuppressor;
  std::function<bool()> channelPlaying;
  std::function<void()> abortPlayback;
  std::function<bool()> automationUI;
  std::function<bool()> automatedClient;
  std::function<void()> clearModified;
  std::function<bool()> shotBoxCanClose;
  std::function<bool()> hasDocument;
  std::function<bool()> saveModified;  // false: the operator cancelled
  std::function<bool(bool on)> switchEnglishKeyboard;
  std::function<void()> stopPlaylist;  // the playlist dialog's Stop, when it exists
  std::function<bool()> fileDialogOpen;
  std::function<void(const std::string& text)> warn;
  std::function<void()> eraseOutputs;  // with "CONFIRMONERASE" off for the call
  std::function<void()> saveVersionRecord;  // the record, the preferences and the layout
  std::function<void()> saveShotBoxState;
  std::function<void()> deleteRegisteredObject;
  std::function<void()> killTimer;            // timer 1200
  std::function<void()> shutdownClipDevices;  // bounded waits
  std::function<bool()> closeFrame;           // the class library's close; true when no document is left
  std::function<void()> reactivateChannel;
  std::function<void()> reinitialiseClipDevice;
  std::function<void()> restartTimer;  // timer 1200 at 100 ms
  std::function<void()> closeAdvancedMode;
};

enum class CloseResult { Closed, AdvancedMode, Refused, AlreadyClosing, StillOpen };

class FrameCloser {
public:
  explicit FrameCloser(CloseServices services) : m_s(std::move(services)) {}
  CloseResult OnClose();
  bool IsClosing() const { return m_closing; }
  CloseServices& Services() { return m_s; }

private:
  void Undo(bool suppressor);

  CloseServices m_s;
  bool m_closing = false;
};

// The advanced-mode close under the automation UI.
struct AdvancedCloseServices {
  bool pbuffers = true;
  std::function<int(const std::string& text)> askSaveChanges;  // IDYES, IDNO, IDCANCEL
  std::function<void()> stopChannel;
  std::function<bool()> runDelayLoopDialog;  // false: cancelled
  std::function<void()> allocFieldCaches;
  std::function<bool()> hasCanvas;
  std::function<void()> clearHeld2DObject;
  std::function<void()> runSaveSteps;  // database link update, embedded macro, events 1 and 2, scene toggle
  std::function<void()> saveVersionRecord;
  std::function<void(int& x, int& y)> framePosition;
  std::function<void()> hideFrame;  // minimise, hide
  std::function<void()> selectFirstMode;
  std::function<void()> showTemplateDialogOff;
  std::function<void()> fitCanvasFrame;
  std::function<void()> fireClientEvent;
  std::function<void()> clearAdvancedMode;
};
// False when the operator cancelled and the frame stays shown. `saveAnswer` is kept across closes.
bool CloseAdvancedMode(AdvancedCloseServices& s, bool& saveAnswer);
// Sets the client's named "AdvancedModeEvent" when it exists; false when none does.
bool SignalAdvancedModeEvent();

}  // namespace kesto
