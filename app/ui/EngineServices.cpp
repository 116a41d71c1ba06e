#include "app/ui/EngineServices.h"

#include <atomic>

#include <QCoreApplication>

#include "animation/ClockGpi.h"
#include "animation/ClockTimer.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/SceneObjectServices.h"
#include "app/ui/TextWindowGraphOps.h"
#include "boards/BoardChannels.h"
#include "control/DialogSabrGpioMgr.h"
#include "elements/2DCharPrimitive.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/LoopPrimitive.h"
#include "elements/SceneObjects.h"
#include "gl_resources/textures/SceneImagePool.h"
#include "gl_resources/textures/TextureManager.h"
#include "playout/BoardDiscovery.h"
#include "playout/ChannelHooks.h"
#include "playout/TransportCtrl.h"
#include "playout/TransportMgr.h"
#include "effects/ChannelCuts.h"
#include "scene/ElementRecord.h"
#include "scene/PropertyBags.h"
#include "scene/SceneGraph.h"
#include "scripting/ElementProperties.h"
#include "scripting/ElementRecordProperties.h"
#include "scripting/PropertyBagSystem.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {
std::atomic<bool> g_installed{false};

// Clocks reach the main frame's GPI manager whenever they need it: it is made with the boards.
CDialogSabrGpioMgr* MainFrameGpiManager() {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  return frame != nullptr ? dynamic_cast<CDialogSabrGpioMgr*>(frame->GetGpiManager()) : nullptr;
}

// The transport bar takes part in the application's time updates.
class ProgramTransportTime : public ITransportTimeHost {
public:
  float RegisterTimeWindow(ReceiverId window) override {
    float rate = 30.0f;
    if (CKestoApp* app = GetKestoApp()) app->RegisterTimeWindow(window, nullptr, &rate);
    return rate;
  }
  void UnregisterTimeWindow(ReceiverId window) override {
    if (CKestoApp* app = GetKestoApp()) app->UnregisterTimeWindow(window);
  }
  LRESULT UpdateTimeDisplay(ReceiverId window, int32_t frame) override {
    CKestoApp* app = GetKestoApp();
    return app ? app->UpdateTimeDisplay(window, frame, false, false) : 0;
  }
};
ProgramTransportTime g_transportTime;
}  // namespace

EngineServices::EngineServices()
    : m_pool(std::make_unique<CTextureManager>()),
      m_bags(std::make_unique<CPropertyBagSystem>()),
      m_boardContexts(std::make_unique<CQuonBoardContextMaker>()),
      m_boardChannels(std::make_unique<BoardChannels>()),
      m_graphOps(std::make_unique<TextWindowGraphOps>()),
      m_sceneObjects(std::make_unique<CSceneObjectFactory>()),
      m_elementProperties(std::make_unique<CElementProperties>()),
      m_appHooks(std::make_unique<ProgramApplicationHooks>()),
      m_recordProperties(std::make_unique<CElementRecordProperties>()),
      m_loopBreak(std::make_unique<LoopBreakFilter>()) {
  RegisterImageElements();
  Register2DCharElement();
  RegisterTextWindowElement();
  RegisterSceneObjectElements();
  RegisterClockElements();
  SetClockGpiManagerSource(&MainFrameGpiManager);
  InstallTexturePool(m_pool.get());
  SetPropertyBagSystem(m_bags.get());
  SetApplicationHooks(m_appHooks.get());
  SetElementProperties(m_elementProperties.get());
  SetElementRecordProperties(m_recordProperties.get());
  SetSceneObjectFactory(m_sceneObjects.get());
  SetLoopStatusPoster(&PostLoopStatusToMainFrame);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(m_loopBreak.get());
  ChannelServices::SetBoardContextMaker(m_boardContexts.get());
  ChannelServices::SetTransportMaker(&MakeChannelTransport);
  ChannelServices::SetCutTransitionsMaker(&MakeChannelCutTransitions);
  SetTransportTimeHost(&g_transportTime);
  SetSceneGraphOps(m_graphOps.get());
  g_installed.store(true);
}

EngineServices::~EngineServices() {
  g_installed.store(false);
  SetClockGpiManagerSource(nullptr);
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(m_loopBreak.get());
  SetLoopStatusPoster(nullptr);
  SetSceneObjectFactory(nullptr);
  SetElementRecordProperties(nullptr);
  SetElementProperties(nullptr);
  SetApplicationHooks(nullptr);
  SetSceneGraphOps(nullptr);
  m_boardChannels.reset();
  SetTransportTimeHost(nullptr);
  ChannelServices::SetCutTransitionsMaker(nullptr);
  ChannelServices::SetTransportMaker(nullptr);
  ChannelServices::SetBoardContextMaker(nullptr);
  SetPropertyBagSystem(nullptr);
  // Nothing may reach the pool through the installed pointers once it is deleted.
  InstallTexturePool(nullptr);
}

bool EngineServices::IsInstalled() { return g_installed.load(); }

int32_t EngineServices::RegisterProperties() {
  return RegisterElementProperties() + CSceneGraph::RegisterSceneProperties();
}

}  // namespace kesto
