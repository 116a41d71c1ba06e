#pragma once
// Plug-ins: shared objects in the program's "Plugins" folder that export the C interface of
// KestoPluginAbi.h. Each class of a module whose method list names "OnInitialize" is one plug-in
// object; connected, it is one CKestoPlugin record in the plug-in list, from start-up until exit.
//
// Every call into a plug-in follows one set of calling rules. On the user-interface thread a call
// always goes ahead. From another thread it goes straight to the plug-in (thread mode 1) until such a
// call fails; then, when the "Settings" value "AllowPluginMultiThread" is non-zero, it is handed to the
// user-interface thread through the message hub (thread mode 2), with a time-out; otherwise the
// plug-in is cut off from other threads (thread mode 0) and the cause is logged.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/clip/PluginClipControl.h"
#include "platform/Dispatch.h"
#include "platform/MessageHub.h"
#include "scripting/KestoPluginAbi.h"

namespace kesto {

class CKestoObject;
class CSceneElements;
class DynamicLibrary;
class CPluginList;

// What the plug-in layer reaches of the program. Without a host: no splash screen, no log, message
// boxes through the process's prompt, every setting at its default.
class IPluginHost {
public:
  virtual ~IPluginHost() = default;
  virtual void ShowSplashStatus(const std::string& text) { (void)text; }
  // A message box; its answer.
  virtual int MessageBox(const std::string& text, unsigned type);
  // The application's error box.
  virtual void ShowErrorBox(const std::string& text);
  virtual bool IsLogging() const { return false; }
  virtual void WriteLog(const std::string& text, const char* category, int level) {
    (void)text, (void)category, (void)level;
  }
  // A "Settings" value of the program.
  virtual int32_t GetSetting(const std::string& name, int32_t fallback) {
    (void)name;
    return fallback;
  }
  // The open scene document's share of an event: event 0 runs the scene's "onRead Macro".
  virtual void RunEmbeddedMacro(int32_t event, CSceneElements* record) { (void)event, (void)record; }
  // The clip device for a plug-in's clip control; null keeps none.
  virtual std::unique_ptr<IPluginHardware> MakeClipDevice(IDispatch* clipControl);
};

// The method ids a record keeps.
enum PluginMethod {
  kOnMouseDown,
  kOnMouseMove,
  kOnMouseUp,
  kOnCommand,
  kOnRead,
  kOnRecord,
  kKestoEvent,
  kKestoEventEx,
  kKestoStatus,
  kKestoFrame,
  kKestoTransition,
  kKestoDBLink,
  kPluginMethodCount
};
const char* PluginMethodName(PluginMethod method);

constexpr const char* kITVEngineProgId = "Velmar.Kesto.ITV.Engine.1";
constexpr const char* kAllowPluginMultiThread = "AllowPluginMultiThread";

class CKestoPlugin {
public:
  explicit CKestoPlugin(std::string progId = {});
  ~CKestoPlugin();
  CKestoPlugin(const CKestoPlugin&) = delete;
  CKestoPlugin& operator=(const CKestoPlugin&) = delete;

  // Creates and initialises the object of the class, fills the method ids, registers it for other
  // threads and asks for its clip control. False with the cause reported; the record is then unused.
  bool Connect(const std::string& path);

  // The calling rules: false when the call was not delivered (skipped, missing, or failed).
  bool GetDispatchID(const std::string& method, DISPID& id);
  bool CallMethod(const std::string& method, VARTYPE resultType, Variant* result, std::vector<Variant> args);
  bool Execute(const std::string& method, const Variant& argument, VARTYPE resultType, Variant* result);
  bool CallNoArgs(const std::string& method, VARTYPE resultType, Variant* result);
  // A method (by its kept id) of an object the plug-in handed out, under the same calling rules.
  bool CallObject(IDispatch* target, DISPID id, std::vector<Variant> args, Variant* result, const std::string& cause);
  // User-interface thread only, outside the calling rules: a failure raises DispatchException.
  int32_t CallWithObject(const std::string& method, IDispatch* object);

  // The per-plug-in sends of events, status texts and the frame, transition and database-link calls.
  bool SendEvent(int32_t event);
  bool SendEventEx(int32_t event, const Variant& value);
  int32_t SendStatus(int32_t kind, const std::string& text);
  HRESULT SendFrame(int32_t channel, int32_t frame, int32_t kind);
  HRESULT SendTransition(int32_t channel, int32_t serial, const std::string& name, int32_t kind);
  HRESULT SendDBLink(int32_t channel, int32_t serial);
  bool HasKestoFrame() const { return m_methods[kKestoFrame] != DISPID_UNKNOWN; }
  bool HasMethod(PluginMethod method) const { return m_methods[method] != DISPID_UNKNOWN; }

  bool UseOtherThread();
  void DisableMultiThread(const std::string& cause);

  const std::string& GetProgID() const { return m_progId; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetFile() const { return m_file; }
  int GetThreadMode() const { return m_threadMode.load(); }
  uint32_t GetCookie() const { return m_cookie; }
  IDispatch* GetPluginInterface() const { return m_plugin.Get(); }
  // A further object of the plug-in's class with its caller's reference (an outside property editor
  // is made afresh for each run); null when the class makes none.
  IDispatch* CreateClassObject() const;
  CKestoObject* GetRootObject() const { return m_root; }
  IPluginHardware* GetHardware() const { return m_hardware.get(); }
  // The library that serves the plug-in; objects it handed out keep it loaded while they live.
  const std::shared_ptr<DynamicLibrary>& GetLibrary() const { return m_library; }

private:
  friend class CPluginList;
  struct Call;
  // Runs one call under the calling rules; false when not delivered.
  bool Deliver(Call& call, const std::string& cause);
  HRESULT Direct(Call& call);
  HRESULT Marshalled(Call& call);
  bool Initialise(CPluginList& list);

  DispatchPtr m_plugin;
  uint32_t m_cookie = 0;
  std::unique_ptr<IPluginHardware> m_hardware;
  std::atomic<int> m_threadMode{1};
  std::string m_progId;
  std::string m_name;
  std::string m_file;
  CKestoObject* m_root = nullptr;  // one reference held while the record lives
  DISPID m_methods[kPluginMethodCount];
  // The class the record was made from, and the library that serves it (kept loaded while the record
  // lives).
  const kesto_plugin_class* m_class = nullptr;
  std::shared_ptr<DynamicLibrary> m_library;
  CPluginList* m_list = nullptr;
};

// The plug-in list: most recently connected first. Made on the user-interface thread, which it takes
// for the program's user-interface thread.
class CPluginList {
public:
  explicit CPluginList(IPluginHost* host = nullptr);
  ~CPluginList();
  CPluginList(const CPluginList&) = delete;
  CPluginList& operator=(const CPluginList&) = delete;

  // The folder whose files may load; only files inside it (resolved) are plug-ins.
  void SetPluginFolder(const std::filesystem::path& folder);
  // The program folder, taken off the paths the splash screen shows.
  void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
  // Loads one file and connects each plug-in object in it.
  void LoadPluginFile(const std::string& path);
  // Deletes every record in list order.
  void ReleasePlugins();

  CKestoPlugin* FindPluginByProgID(const std::string& progId) const;
  CKestoPlugin* FindPluginByName(const std::string& name) const;
  // Null gives the head; a record gives the one after it; a record not in the list gives null.
  CKestoPlugin* NextPlugin(const CKestoPlugin* record) const;
  size_t Count() const;
  // The records as they stand now, head first; each stays alive while the copy is held.
  std::vector<std::shared_ptr<CKestoPlugin>> Snapshot() const;

  CKestoPlugin* PluginBeingInitialised() const { return m_initialising.load(); }
  bool IsUserInterfaceThread() const { return std::this_thread::get_id() == m_uiThread; }
  void SetUserInterfaceThread(std::thread::id id) { m_uiThread = id; }
  // How long a call handed to the user-interface thread may wait (2000 ms).
  void SetMarshalTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
  int MarshalTimeout() const { return m_timeoutMs; }

  IPluginHost& Host() { return *m_host; }
  ReceiverId Receiver() const { return m_receiver; }
  void Log(const std::string& text, int level);

private:
  friend class CKestoPlugin;
  bool MayLoad(const std::filesystem::path& file, std::filesystem::path& resolved);

  IPluginHost* m_host;
  std::unique_ptr<IPluginHost> m_ownHost;
  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<CKestoPlugin>> m_records;  // head first
  std::atomic<CKestoPlugin*> m_initialising{nullptr};
  std::thread::id m_uiThread;
  std::filesystem::path m_pluginFolder;
  std::string m_programFolder;
  int m_timeoutMs = 2000;
  uint32_t m_nextCookie = 1;
  MessageHub* m_hub = nullptr;
  ReceiverId m_receiver = 0;
};

// The process's plug-in list (not owned); the broadcasts and look-ups below reach it.
void SetPluginList(CPluginList* list);
CPluginList* GetPluginList();
CKestoPlugin* FindPluginByProgID(const std::string& progId);
CKestoPlugin* FindPluginByName(const std::string& name);
CKestoPlugin* NextPlugin(const CKestoPlugin* record);
// Set once the interactive-TV engine plug-in has connected.
bool IsITVEngineLoaded();
void ResetITVEngineSwitch();

}  // namespace kesto
