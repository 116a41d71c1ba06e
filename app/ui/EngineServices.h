#pragma once
// The engine's process-wide services the program puts in place before the first scene document opens:
// the element kinds message files may hold (2D images, 2D characters, text windows), the texture pool
// with the scene records' image pool over it, the property bags of the custom-property system, the
// maker of the Quon board contexts that board discovery asks for, the factory of the board channels
// (the DVI output channel), and the scene-graph operations that reach the text windows of played
// scenes; the scene's own objects (cameras, lights, loops, camera targets) with the element-property
// service and the application's property store that scene settings are kept in, the loop elements'
// status line and their Shift+Esc break; the application object and main frame as the automation
// objects and the browser reach them. The program and the tests install them through this one object,
// so both run the same wiring.
//
// One object at a time: it owns what it installs and takes it out again, in reverse order, when it
// goes (the texture pool is taken out before it is deleted).

#include <cstdint>
#include <memory>

class CTextureManager;

namespace kesto {

class BoardChannels;
class CElementProperties;
class CElementRecordProperties;
class CSceneObjectFactory;
class HotKeyFilter;
class LoopBreakFilter;
class ProgramApplicationHooks;
class CPropertyBagSystem;
class CQuonBoardContextMaker;
class TextWindowGraphOps;
struct StartupServices;

class EngineServices {
public:
  EngineServices();
  ~EngineServices();
  EngineServices(const EngineServices&) = delete;
  EngineServices& operator=(const EngineServices&) = delete;

  CTextureManager& TexturePool() { return *m_pool; }

  // Whether an EngineServices object has its services in place now.
  static bool IsInstalled();
  // Registers the element and scene properties with the custom-property registry in place now; the
  // count of registrations made (none without a registry).
  static int32_t RegisterProperties();
  // The application's start-up and shut-down of the clip devices.
  static void InstallStartupServices(StartupServices& services);

private:
  std::unique_ptr<CTextureManager> m_pool;
  std::unique_ptr<CPropertyBagSystem> m_bags;
  std::unique_ptr<CQuonBoardContextMaker> m_boardContexts;
  std::unique_ptr<BoardChannels> m_boardChannels;
  std::unique_ptr<TextWindowGraphOps> m_graphOps;
  std::unique_ptr<CSceneObjectFactory> m_sceneObjects;
  std::unique_ptr<CElementProperties> m_elementProperties;
  std::unique_ptr<ProgramApplicationHooks> m_appHooks;
  std::unique_ptr<CElementRecordProperties> m_recordProperties;
  std::unique_ptr<LoopBreakFilter> m_loopBreak;
  // The transition hot keys' filter, switched on by the channel manager.
  std::unique_ptr<HotKeyFilter> m_hotKeys;
};

}  // namespace kesto
