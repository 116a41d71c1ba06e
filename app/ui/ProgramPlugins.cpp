/*
 * Ties one plug-in list to the program's global hooks for as long as a ProgramPlugins object
 * lives. The constructor publishes the list, registers the object for application and channel
 * events, fills the application's load and release services and arranges for message boxes to be
 * reported; the destructor undoes this. Events then arrive at the member overrides, which hand
 * them to the free functions of the same names. Box texts take one of two routes, chosen from the
 * prompt installed at construction.
 */
#include "app/ui/ProgramPlugins.h"

#include <filesystem>

#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "devices/clip/PluginHardware.h"
#include "document/TimelineDoc.h"
#include "platform/ErrorBoxes.h"
#include "platform/Profile.h"
#include "scripting/PluginEvents.h"

namespace kesto {
namespace {
// Raised by its channel with its own status kind before the question is put.
constexpr const char* kAnimationReady = "Animation Ready. Continue?";
}  // namespace

// The status goes out first, because the inner prompt may not return until the box is closed.
// Without an inner prompt nobody can be asked, and DefaultAnswer picks the reply from the box
// type.
int PluginStatusPrompt::Ask(const std::string& text, const std::string& caption, unsigned type) {
  if (text != kAnimationReady) FireKestoStatus(StatusKindOfBox(type), text);
  return m_inner != nullptr ? m_inner->Ask(text, caption, type) : DefaultAnswer(type);
}

void PluginStatusPrompt::Notice(const std::string& text, const std::string& caption, unsigned type) {
  if (text != kAnimationReady) FireKestoStatus(StatusKindOfBox(type), text);
  if (m_inner != nullptr) m_inner->Notice(text, caption, type);
}

ProgramPlugins::ProgramPlugins(MainWindow& window) : m_window(window), m_list(std::make_unique<CPluginList>(this)) {
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && !app->GetProgramFolder().empty()) {
    m_list->SetProgramFolder(app->GetProgramFolder());
    m_list->SetPluginFolder(std::filesystem::path(app->GetProgramFolder()) / "Plugins");
  }
  SetPluginList(m_list.get());
  SetApplicationEvents(this);
  ChannelServices::SetChannelEvents(this);
  // Made in both cases but installed only in the else branch. The destructor compares it with the
  // current prompt to learn whether there is anything to restore.
  m_prompt = std::make_unique<PluginStatusPrompt>(GetPrompt());
  if (GetPrompt() == &GetMessageBoxPath()) {
    // The application's box path tells the plug-ins of every box itself.
    GetMessageBoxPath().Services().reportToPlugins = [](int kind, const std::string& text) {
      // The leading :: is needed: the plain name would find the member function, which this lambda
      // cannot call without an object.
      if (text != kAnimationReady) ::kesto::FireKestoStatus(kind, text);
    };
  } else {
    SetPrompt(m_prompt.get());
  }
  if (app != nullptr) {
    // Both services capture this object, so the destructor has to clear them.
    app->Services().loadPlugin = [this](const std::string& path) { m_list->LoadPluginFile(path); };
    app->Services().releasePlugins = [this] { m_list->ReleasePlugins(); };
  }
}

std::unique_ptr<IPluginHardware> ProgramPlugins::MakeClipDevice(IDispatch* clipControl) {
  // No control gives no device; otherwise the caller owns the new one.
  if (clipControl == nullptr) return nullptr;
  return std::make_unique<CPluginHardware>(clipControl);
}

// The services, the prompt and the event hooks are let go before the plug-ins, so nothing raised
// during their release comes back through this object. The list itself stays published until
// ReleasePlugins has returned.
ProgramPlugins::~ProgramPlugins() {
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().loadPlugin = nullptr;
    app->Services().releasePlugins = nullptr;
  }
  if (GetPrompt() == m_prompt.get()) SetPrompt(m_prompt->Inner());
  GetMessageBoxPath().Services().reportToPlugins = nullptr;
  ChannelServices::SetChannelEvents(nullptr);
  SetApplicationEvents(nullptr);
  m_list->ReleasePlugins();
  if (GetPluginList() == m_list.get()) SetPluginList(nullptr);
  ResetITVEngineSwitch();
}

void ProgramPlugins::ShowSplashStatus(const std::string& text) {
  if (CKestoApp* app = GetKestoApp()) app->ShowStatus(text);
}

// Passing the text as an argument of "%s" shows a percent sign in it as it stands.
void ProgramPlugins::ShowErrorBox(const std::string& text) { ShowError("%s", text.c_str()); }

bool ProgramPlugins::IsLogging() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

void ProgramPlugins::WriteLog(const std::string& text, const char* category, int level) {
  // While logging is off the text is dropped and the logger is not fetched.
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

int32_t ProgramPlugins::GetSetting(const std::string& name, int32_t fallback) {
  return GetProfileInt("Settings", name, fallback);
}

void ProgramPlugins::RunEmbeddedMacro(int32_t event, CSceneElements* record) {
  // Only the read event runs anything, and it is raised on the user-interface thread.
  if (event != 0) return;
  if (SceneSession* session = m_window.Session()) session->Document().RunEmbeddedMacro(event, record);
}

void ProgramPlugins::FireKestoEventEx(int32_t event, const Variant& argument) {
  ::kesto::FireKestoEventEx(event, &argument, nullptr);
}

// Unqualified, the name would mean this member, which would then call itself without end.
void ProgramPlugins::FireKestoEvent(int32_t event, CSceneElements* record) { ::kesto::FireKestoEvent(event, record); }

void ProgramPlugins::FireKestoTransition(int32_t channel, int32_t serial, const std::string& name, int32_t kind) {
  ::kesto::FireKestoTransition(channel, serial, name, kind);
}

void ProgramPlugins::FireKestoStatus(int32_t kind, const std::string& text) { ::kesto::FireKestoStatus(kind, text); }

// The order changes here: the interface has the kind first, the free function takes it last.
void ProgramPlugins::FireKestoFrame(int32_t kind, int32_t channel, int32_t frame) {
  ::kesto::FireKestoFrame(channel, frame, kind);
}

}  // namespace kesto
