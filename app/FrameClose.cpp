/*
 * Takes the frame down step by step through optional callbacks, some of which may refuse. In
 * OnClose the shot box, the save question and an open file dialog can each end the close while the
 * outputs and clip devices are still up. Past those the teardown runs, and a frame that stays open
 * after it gets its channel, clip device and timer back. CloseAdvancedMode is the other way out:
 * it hides the frame, stores its position and signals the client's named event.
 */
#include "app/FrameClose.h"

#include "app/NamedEvent.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {

bool WriteVersionRecord(const VersionRecord& record) {
  bool ok = WriteProfileString("", "Version", record.version);
  // The write stands before "&& ok", so one value that fails does not keep the later ones from
  // being written.
  ok = WriteProfileString("", "Build", record.build) && ok;
  ok = WriteProfileString("", "System", record.system) && ok;
  ok = WriteProfileString("", "VGA", record.vga) && ok;
  return ok;
}

VersionRecord ReadVersionRecord() {
  // The values fill the record by position, so the order of these reads must match the order of
  // the members in VersionRecord. A missing value reads as empty text.
  return {GetProfileString("", "Version", ""), GetProfileString("", "Build", ""), GetProfileString("", "System", ""),
          GetProfileString("", "VGA", "")};
}

// Puts back what a refused close changed: a later OnClose gets past the m_closing test again, and
// the modal suppressor returns only if it was on when this close began.
void FrameCloser::Undo(bool suppressor) {
  m_closing = false;
  if (suppressor && m_s.setModalSuppressor) m_s.setModalSuppressor(true);
}

CloseResult FrameCloser::OnClose() {
  const bool suppressor = m_s.modalSuppressorOn && m_s.modalSuppressorOn();
  if (suppressor && m_s.setModalSuppressor) m_s.setModalSuppressor(false);
  if (m_s.channelPlaying && m_s.channelPlaying() && m_s.abortPlayback) m_s.abortPlayback();
  if (m_s.automationUI && m_s.automationUI()) {
    if (m_s.closeAdvancedMode) m_s.closeAdvancedMode();
    return CloseResult::AdvancedMode;
  }
  // Under an automated client no save question is asked: the modified mark is cleared here and the
  // saveModified step below is passed over.
  const bool automated = m_s.automatedClient && m_s.automatedClient();
  if (automated && m_s.clearModified) m_s.clearModified();
  if (m_s.shotBoxCanClose && !m_s.shotBoxCanClose()) {
    if (suppressor && m_s.setModalSuppressor) m_s.setModalSuppressor(true);
    return CloseResult::Refused;
  }
  // A close that arrives while an earlier one is still inside a step, such as one showing a box,
  // ends here, so the teardown does not run twice.
  if (m_closing) return CloseResult::AlreadyClosing;
  m_closing = true;
  // Read once before the steps, so the outputs are erased later by whether a document was there at
  // this point.
  const bool document = m_s.hasDocument && m_s.hasDocument();
  if (m_s.switchEnglishKeyboard) m_s.switchEnglishKeyboard(true);
  if (!automated && document) {
    if (m_s.saveModified && !m_s.saveModified()) {
      Undo(suppressor);
      return CloseResult::Refused;
    }
    if (m_s.clearModified) m_s.clearModified();
  }
  if (m_s.stopPlaylist) m_s.stopPlaylist();
  if (m_s.fileDialogOpen && m_s.fileDialogOpen()) {
    if (m_s.warn) m_s.warn("Please close the file selection dialog");
    Undo(suppressor);
    return CloseResult::Refused;
  }
  if (document && m_s.eraseOutputs) m_s.eraseOutputs();
  if (!automated && m_s.saveVersionRecord) m_s.saveVersionRecord();
  if (m_s.saveShotBoxState) m_s.saveShotBoxState();
  if (m_s.deleteRegisteredObject) m_s.deleteRegisteredObject();
  if (m_s.killTimer) m_s.killTimer();
  if (m_s.shutdownClipDevices) m_s.shutdownClipDevices();
  // Without a closeFrame service the frame counts as closed.
  const bool closed = !m_s.closeFrame || m_s.closeFrame();
  if (closed) return CloseResult::Closed;
  // The devices and the timer were already shut down above, so a frame that stays open needs them
  // started again before it can be used.
  if (m_s.reactivateChannel) m_s.reactivateChannel();
  if (m_s.reinitialiseClipDevice) m_s.reinitialiseClipDevice();
  if (m_s.restartTimer) m_s.restartTimer();
  m_closing = false;
  if (m_s.switchEnglishKeyboard) m_s.switchEnglishKeyboard(false);
  if (suppressor && m_s.setModalSuppressor) m_s.setModalSuppressor(true);
  return CloseResult::StillOpen;
}

bool CloseAdvancedMode(AdvancedCloseServices& s, bool& saveAnswer) {
  if (!s.pbuffers) {
    const int answer = s.askSaveChanges ? s.askSaveChanges("Save Changes?") : IDNO;
    // Cancel is tested before the channel is stopped, so a cancelled question leaves the playback
    // alone. Without a question service the answer is No.
    if (answer == IDCANCEL) return false;
    if (s.stopChannel) s.stopChannel();
    if (answer == IDNO) {
      saveAnswer = false;
    } else {
      if (s.runDelayLoopDialog && !s.runDelayLoopDialog()) return false;
      saveAnswer = true;
      if (s.allocFieldCaches) s.allocFieldCaches();
    }
  }
  const bool canvas = s.hasCanvas && s.hasCanvas();
  if (canvas && s.pbuffers) {
    if (s.clearHeld2DObject) s.clearHeld2DObject();
    if (saveAnswer && s.runSaveSteps) s.runSaveSteps();
  }
  if (s.saveVersionRecord) s.saveVersionRecord();
  // Both stay 0 and are stored as 0 when no service reports the frame's position.
  int x = 0, y = 0;
  if (s.framePosition) s.framePosition(x, y);
  WriteProfileInt("CGPlugin", "AdvancedModeXPos", x);
  WriteProfileInt("CGPlugin", "AdvancedModeYPos", y);
  if (s.hideFrame) s.hideFrame();
  if (s.selectFirstMode) s.selectFirstMode();
  if (s.showTemplateDialogOff) s.showTemplateDialogOff();
  if (canvas && !s.pbuffers && s.fitCanvasFrame) s.fitCanvasFrame();
  if (s.fireClientEvent) s.fireClientEvent();
  if (s.clearAdvancedMode) s.clearAdvancedMode();
  SignalAdvancedModeEvent();
  return true;
}

// CloseAdvancedMode ignores the result: a client that made no such event does not hold up the
// close.
bool SignalAdvancedModeEvent() {
  CrossProcessEvent event;
  if (!event.Open("AdvancedModeEvent")) return false;
  return event.Set();
}

}  // namespace kesto
