// The application object's documents, file types and message boxes: files open by their type, the
// File Open prompt, the desktop registration, the one path of every message box and the modal
// suppressor's switch.

#include "app/KestoApp.h"

#include "app/WarningBox.h"
#include "boards/zirn/ZirnPanel.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"

namespace kesto {
namespace {
constexpr UINT kFileOpenCommand = 57601;

// The frame's warnings stay off while a held read is sent.
class WarningHold {
public:
  // The earlier setting is read in the initialiser list, before the body switches the warnings
  // off, so the destructor puts back the value that was there. A held read inside another held
  // read therefore leaves the warnings off when the inner one ends. With `hold` false the switch
  // isn't touched at either end.
  explicit WarningHold(bool hold) : m_hold(hold), m_before(GetSuppressWarnings()) {
    if (m_hold) SetSuppressWarnings(true);
  }
  ~WarningHold() {
    if (m_hold) SetSuppressWarnings(m_before);
  }

private:
  bool m_hold;
  bool m_before;
};
}  // namespace

// Works on a copy of the stored services, so the defaults filled in here, some of which hold the
// frame's pointer, last for this call and don't stay in `m_fileServices`. A service already
// supplied is kept; only `quiet` is set on each call. Services that need the frame stay empty when
// there is none.
OpenResult CKestoApp::OpenFileByType(const std::string& path, bool hold) {
  FileOpenServices services = m_fileServices;
  services.quiet = [this] {
    return m_processingShellCommand || (macroRunning && macroRunning()) || (automationDrives && automationDrives());
  };
  if (!services.activeSceneDocument) services.activeSceneDocument = [this] { return GetActiveSceneDoc(); };
  CMainFrame* frame = m_mainFrame.get();
  if (!services.readMessage && frame != nullptr) {
    services.readMessage = [frame](int number, const std::string& file, bool held) {
      // Lives until the lambda returns, so it covers both the send through the hub and the direct
      // call below.
      WarningHold scope(held);
      MessageHub* hub = frame->GetHub();
      if (hub != nullptr && frame->GetReceiver() != 0) {
        auto block = std::make_unique<ReadMessagePath>();
        block->path = file;
        // The send hands the block over and waits for a result; a nonzero one means the message
        // was read. The number is widened through `intptr_t` so that a negative one keeps its
        // sign. Without a hub or a receiver the frame is called directly.
        return hub->Send(frame->GetReceiver(), msg::kReadMessage, WPARAM(intptr_t(number)), 0,
                         ParamBlock(std::move(block))) != 0;
      }
      return frame->OnReadMessage(number, std::make_unique<std::string>(file)) != 0;
    };
  }
  if (!services.importFbx) services.importFbx = [](const std::string&) { ReportFbxUnsupported(); };
  if (!services.importUserProfile && frame != nullptr) {
    services.importUserProfile = [frame](const std::string& file) { return frame->ImportUserProfile(file); };
  }
  if (!services.confirmProfileImport) {
    services.confirmProfileImport = [this](const std::string& file) {
      return DoMessageBox("Import the user profile \"" + file + "\"?\nIts settings replace the current settings of Kesto.",
                          MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
  }
  if (!services.refused) services.refused = [this](const std::string& text) { DoMessageBox(text, MB_OK | MB_ICONWARNING); };
  if (frame != nullptr) {
    MessageServices& messages = frame->Messages();
    // Filled only if the frame can run macros, so an empty slot still shows that the service is
    // absent. The runner's result counts as success from 0 upwards.
    if (!services.runMacroFile && messages.runMacroFile) {
      services.runMacroFile = [&messages](const std::string& file) {
        std::string error;
        return messages.runMacroFile(file, error) >= 0;
      };
    }
    // A squeezeback settings file goes to the quick keys, which load their effects from it.
    if (!services.loadSqueezeback) {
      services.loadSqueezeback = [frame](const std::string& file) {
        // The panel is looked up when a file is loaded, not when the service is set up; without a
        // panel nothing is loaded.
        if (CZirnPanel* panel = frame->GetZirnPanel()) panel->ReloadSqueezeQuickKeys(file);
      };
    }
  }
  // The namespace has to be spelled out: inside this method the plain name would find the member
  // itself.
  return kesto::OpenFileByType(services, path, hold);
}

void CKestoApp::OnFileOpen() {
  std::string name;
  if (!m_docManager.DoPromptFileName(name, "Open", 0, true, nullptr, FindDocumentType(147))) return;
  OpenDocumentFile(name);
}

void CKestoApp::RegisterFileTypes(bool icon, bool keepDde) {
  kesto::RegisterFileTypes(icon, keepDde, m_programPath, m_logging ? &m_logger : nullptr);
}

void CKestoApp::SetModalSuppressor(bool on) {
  // The window class is taken from the message box services at each call, so it must be set there
  // before the suppressor is switched on.
  GetModalSuppressor().SetModalSuppressor(on, GetMessageBoxPath().Services().mainWindowClass);
}

int CKestoApp::GetModalSuppressorState() const { return GetModalSuppressor().GetModalSuppressorState(); }

void CKestoApp::UnloadModalSuppressor() { GetModalSuppressor().UnloadModalSuppressor(); }

// The suppressor and the logger are connected before the frame is tested, so message boxes have
// both even without a frame. The commands and the status pane need the frame and are skipped
// without one.
void CKestoApp::InstallShellCommands() {
  GetMessageBoxPath().SetSuppressor(&GetModalSuppressor());
  GetMessageBoxPath().Services().logger = &m_logger;
  if (!m_mainFrame) return;
  CMainFrame* frame = m_mainFrame.get();
  // This program's frame (an earlier program of the process may have left its own).
  GetMessageBoxPath().Services().statusPaneText = [frame](const std::string& text, COLORREF colour) {
    frame->SetStatusPaneText(0, text, int(colour));
  };
  // A toggle: state 0 switches the suppressor on, any other state switches it off. The update
  // handler below reads the same state for the check mark.
  frame->OnCommand(kEnableModalSuppressorCommand, [this](UINT) { SetModalSuppressor(GetModalSuppressorState() == 0); });
  frame->OnUpdate(kEnableModalSuppressorCommand, [this](CCmdUI* cmd) {
    cmd->Enable(true);
    cmd->SetCheck(GetModalSuppressorState() != 0 ? 1 : 0);
  });
  frame->OnCommand(kFileOpenCommand, [this](UINT) { OnFileOpen(); });
  InstallOperatorTools();
  InstallWindowCommands();
}

}  // namespace kesto
