#include "app/ui/ProgramAutomation.h"

#include <QApplication>
#include <QEventLoop>
#include <QMenu>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/ui/EngineServices.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ProgramPluginMenus.h"
#include "automation/MovieProxy.h"
#include "app/ui/MainWindow.h"
#include "app/StatusBar.h"
#include "elements/CustomPrimitive.h"
#include "automation/FontProxy.h"
#include "automation/KestoObject.h"
#include "automation/NodeProxy.h"
#include "automation/SceneProxy.h"
#include "automation/CanvasProxy.h"
#include "automation/TransitionProxy.h"
#include "automation/remote/AutomationEndpoint.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "platform/MessageHub.h"
#include "scripting/KestoPlugin.h"
#include "playout/FrameBuffer.h"
#include "properties/FontDlgBar.h"
#include "properties/FontStylePage.h"
#include "properties/StyleView.h"
#include "properties/StyleDoc.h"
#include "playout/FrameBufferMgr.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "automation/CustomProperties.h"
#include "scripting/ObjectEvents.h"
#include "automation/RegisteredObjectManager.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {
// A script's new Font object takes the default style of the canvas's line count, as a new scene does.
int32_t CanvasLines() {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  CPreferences* preferences = frame ? frame->GetPreferences() : nullptr;
  return preferences && preferences->HasInt("VIDEORES CY") ? preferences->GetInt("VIDEORES CY") : 0;
}
}  // namespace

ProgramAutomation::ProgramAutomation(ProgramHosts& hosts)
    : m_hosts(hosts),
      m_customProperties(std::make_unique<CCustomProperties>()),
      m_registeredObjects(std::make_unique<CRegisteredObjectManager>()),
      m_menus(std::make_unique<ProgramPluginMenus>()) {
  SetCustomProperties(m_customProperties.get());
  // Elements and scenes keep their named values only under registered names.
  EngineServices::RegisterProperties();
  SetAutomationHost(this);
  RegisterApplicationClass();
  // Scenes hand out their scene objects from now on.
  InstallSceneProxyMaker();
  // Nodes hand out their node objects, and element objects come with them.
  InstallNodeObjectMaker();
  // Scene objects hand out transition objects; event objects can be made by class name.
  CTransitionProxy::InstallMaker();
  CFontProxy::RegisterClass();
  SetDefaultStyleLines(&CanvasLines);
  CMovieProxy::RegisterClass();
  // Custom elements take their registered type numbers, raise their object events and have objects.
  InstallCustomElementServices();
  // The application's services for the automation server and the plug-ins.
  InstallPluginServices(true);
}

ProgramAutomation::~ProgramAutomation() {
  InstallPluginServices(false);
  InstallCustomElementServices(false);
  CMovieProxy::UnregisterClass();
  SetDefaultStyleLines(nullptr);
  CFontProxy::UnregisterClass();
  CTransitionProxy::RemoveMaker();
  RemoveNodeObjectMaker();
  CSceneGraph::SetProxyMaker(nullptr);
  UnregisterApplicationClass();
  SetAutomationHost(nullptr);
  DeleteCustomProperties();
}

void ProgramAutomation::DeleteCustomProperties() {
  if (GetCustomProperties() == m_customProperties.get()) SetCustomProperties(nullptr);
  m_customProperties.reset();
}

void ProgramAutomation::DeleteRegisteredObjects() { m_registeredObjects.reset(); }

void ProgramAutomation::SetStatusText(const std::string& text) {
  CKestoApp* app = GetKestoApp();
  if (CMainFrame* frame = app ? app->GetMainFrame() : nullptr) frame->SetStatusText(text);
}

std::optional<double> ProgramAutomation::CanvasFrameRate() {
  CTimelineDoc* document = m_hosts.CanvasViewHost().GetActiveSceneDoc();
  if (document == nullptr || document->GetCanvasView() == nullptr) return std::nullopt;
  CFrameBufferMgr* channels = document->GetChannelManager();
  CFrameBufferMgr::ChannelPtr channel = channels ? channels->GetCurrentChannel() : nullptr;
  return channel ? double(channel->GetFrameRate()) : 29.97;
}

void ProgramAutomation::WaitForInputIdle() {
  if (MessageHub* hub = GetMessageHub()) hub->DispatchWaiting();
}

// The properties document takes the style: the one bound to the open scene document, else the
// application's.
bool ProgramAutomation::SetStyleDocumentStyle(const LOGFONTA& font, const EFFPAR& effects, bool notify) {
  CTimelineDoc* document = m_hosts.CanvasViewHost().GetActiveSceneDoc();
  auto* style = document ? dynamic_cast<CStyleDoc*>(document->GetStyleView()) : nullptr;
  if (style == nullptr)
    if (CKestoApp* app = GetKestoApp()) style = app->GetStyleDoc();
  if (style == nullptr) return false;
  style->StyleFont() = font;
  style->StyleEffects() = effects;
  if (notify) style->UpdateAllViews(nullptr, kHintStyleFont, &style->StyleFont());
  return true;
}

// The font bar's face swatch box is the main frame's colour palette box.
std::vector<std::string> ProgramAutomation::FontNames() {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (auto* view = frame != nullptr ? static_cast<CStyleView*>(frame->GetStyleView()) : nullptr) {
    if (auto* page = dynamic_cast<CFontStylePage*>(view->GetPage(StylePage::Font)); page && !page->FaceList().empty())
      return page->FaceList();
  }
  CFontDlgBar* bar = GetFontDlgBar();
  return bar != nullptr ? bar->FaceList() : std::vector<std::string>{};
}

std::vector<int32_t> ProgramAutomation::ColourPaletteItems() {
  CFontDlgBar* bar = GetFontDlgBar();
  return bar != nullptr ? bar->Swatches(0).data : std::vector<int32_t>{};
}

namespace {

CMfcglView* CanvasOf(CTimelineDoc* document) {
  return document != nullptr ? dynamic_cast<CMfcglView*>(document->GetCanvasView()) : nullptr;
}

}  // namespace

bool ProgramAutomation::PrepareFullScreenCapture(CNode& node, double& savedTransparency) {
  CTimelineDoc* document = m_hosts.CanvasViewHost().GetActiveSceneDoc();
  CMfcglView* view = CanvasOf(document);
  CPrimitive* element = node.GetPrimitive();
  if (view == nullptr || element == nullptr || element->GetKind() != KindTextWindow) return false;
  auto* graph = dynamic_cast<CSceneGraph*>(node.GetScene());
  document->SetCurrentNode(&node, graph != nullptr ? graph->GetRecord() : nullptr);
  view->RememberCurrentNode(&node);
  if (static_cast<CPrimitive*>(view->GetCurrentTextWindow()) != element) return false;
  const size_t steps = document->GetUndoList() != nullptr ? document->GetUndoList()->UndoableCount() : 0;
  view->OnCmdMsg(CMfcglView::kCmdMakeFullScreen, CN_COMMAND, nullptr);
  // A plug-in that took the command made no undo step of the canvas's: nothing to take back then.
  if (document->GetUndoList() == nullptr || document->GetUndoList()->UndoableCount() == steps) return false;
  const int32_t frame = view->GetCurrentFrame();
  double transparency = 0.0;
  savedTransparency = node.GetParamValue(Transparency, &transparency, frame, 0) ? transparency : 0.0;
  node.SetFrameValue(frame, 0, Transparency, 0.0);
  return true;
}

void ProgramAutomation::EndFullScreenCapture(CNode& node, double savedTransparency) {
  CMfcglView* view = CanvasOf(m_hosts.CanvasViewHost().GetActiveSceneDoc());
  if (view == nullptr) return;
  // The canvas's Undo; where the scene document takes its commands from the main frame's chain
  // instead, its undo list steps back directly.
  if (!view->OnCmdMsg(kCanvasUndoCommand, CN_COMMAND, nullptr)) {
    CTimelineDoc* document = view->GetDocument();
    CUndoList* undo = document != nullptr ? document->GetUndoList() : nullptr;
    if (undo != nullptr && undo->Undo()) document->NotifyViews(nullptr, kHintNodeParam, &node);
  }
  node.SetFrameValue(view->GetCurrentFrame(), 0, Transparency, savedTransparency);
}

void* ProgramAutomation::TakeForegroundWindow() {
  m_foreground = QApplication::activeModalWidget();
  return m_foreground.data();
}

bool ProgramAutomation::IsInModalLoop(void* window) {
  // The window taken may have gone since: the guarded pointer is then null.
  return m_foreground && m_foreground.data() == window && m_foreground->isVisible() && m_foreground->isModal();
}

std::string ProgramAutomation::CurrentSceneOnReadMacro() {
  CTimelineDoc* document = m_hosts.CanvasViewHost().GetActiveSceneDoc();
  CSceneGraph* scene = document ? document->GetSceneGraph() : nullptr;
  return scene ? scene->GetOnReadMacro() : std::string();
}

void* ProgramAutomation::PluginBeingInitialised() {
  CPluginList* list = GetPluginList();
  return list != nullptr ? list->PluginBeingInitialised() : nullptr;
}

int32_t ProgramAutomation::RegisterPluginMenuItem(const std::string& menuPath, const std::string& itemText,
                                                  const std::string& method) {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->RegisterPluginMenuItem(menuPath, itemText, method) : 0;
}

void ProgramAutomation::InstallPluginServices(bool install) {
  CKestoApp* app = GetKestoApp();
  if (app == nullptr) return;
  PluginUiServices& s = app->PluginServices();
  if (!install) {
    app->SetRootObjectMaker(nullptr);
    s = PluginUiServices{};
    return;
  }
  // Outside clients get root objects of their own (of no plug-in).
  app->SetRootObjectMaker([]() -> IDispatch* { return new CKestoObject(); });
  s.itvEngineLoaded = [] { return IsITVEngineLoaded(); };
  s.pluginBeingInitialised = [] { return GetPluginList() != nullptr && GetPluginList()->PluginBeingInitialised() != nullptr; };
  s.registerMenuItem = [this](const std::string& path, const std::string& text, const std::string& method, UINT command) {
    CKestoPlugin* plugin = GetPluginList() != nullptr ? GetPluginList()->PluginBeingInitialised() : nullptr;
    return plugin != nullptr && m_menus->RegisterMenuItem(*plugin, path, text, method, command);
  };
  s.runMenuCommand = [this](UINT command) { return m_menus->RunMenuCommand(command); };
  s.offerInput = [](UINT event, UINT flags, POINT point) { return ProgramPluginMenus::OfferInput(event, flags, point); };
  s.filterMenuPopup = [this](const std::string& title, void* menu) {
    return menu != nullptr && m_menus->FilterMenuPopup(title, *static_cast<QMenu*>(menu));
  };
  s.pluginCount = [] { return GetPluginList() != nullptr ? GetPluginList()->Count() : size_t(0); };
  s.registerObjectType = [this](const std::string& type, uint16_t event, const std::string& method) {
    if (!m_registeredObjects) return int32_t(0);
    m_registeredObjects->RegisterType(type);
    return m_registeredObjects->AddEventHandler(type, event, method, PluginBeingInitialised());
  };
  // The element's registered type finds the handler; the event goes to the plug-in that registered it.
  s.fireObjectEvent = [](uint16_t event, const std::string&, CPrimitive* element) {
    RaiseObjectEvent(event, dynamic_cast<CCustomPrimitive*>(element));
  };
  s.fireObjectPropertyEvent = [](uint16_t event, const std::string&, const std::string&, CPrimitive* element) {
    RaiseObjectEvent(event, dynamic_cast<CCustomPrimitive*>(element));
  };
  // Outside clients reach the objects and take the events over the automation socket.
  s.serveRemoteObjects = [](AutomationSocket& socket) {
    return remote::ServeRemoteObjects(
        socket,
        [] {
          CKestoApp* current = GetKestoApp();
          return current != nullptr && current->IsServerMode();
        },
        [](const std::string& text) {
          CKestoApp* current = GetKestoApp();
          if (current != nullptr && current->IsLogging()) current->GetLogger().WriteLog(text, "Plugin", kLogNotable);
        });
  };
  s.refreshStatusBar = [] {
    CKestoApp* current = GetKestoApp();
    CMainFrame* frame = current != nullptr ? current->GetMainFrame() : nullptr;
    if (frame == nullptr) return false;
    CKestoStatusBar& bar = frame->GetStatusBar();
    for (int pane = 0; pane < bar.GetCount(); ++pane) bar.RefreshPane(pane, true);
    return true;
  };
  // A socket opened before the services were here (server mode opens it early in start-up).
  app->ServeRemoteObjects();
}

}  // namespace kesto
