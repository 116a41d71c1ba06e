#pragma once
// The automation server: what an outside client asks of the program once it has started it in server
// mode. GetApplication hands out a new root automation object; Shutdown closes the main window as the
// operator would (the close checks still apply). The application side is reached through
// IKestoServerApp, so the server's rules run without the program.

#include <string>

#include "platform/Variant.h"
#include "platform/WinTypes.h"

namespace kesto {

class IDispatch;
class CKestoServer;

class IKestoServerApp {
public:
  virtual ~IKestoServerApp() = default;
  virtual bool IsLogging() const = 0;
  virtual void WriteLog(const std::string& text, const char* category, int level) = 0;
  // The application's server pointer: the last server that handed out the root object.
  virtual void SetServer(CKestoServer* server) = 0;
  virtual CKestoServer* GetServer() const = 0;
  // A new root automation object for an outside client (one reference for the caller), or null.
  virtual IDispatch* NewRootObject() = 0;
  virtual void SetAutomationUI(bool on) = 0;
  // WM_CLOSE posted to the main window.
  virtual void PostCloseToMainWindow() = 0;
};

class CKestoServer {
public:
  explicit CKestoServer(IKestoServerApp& app) : m_app(app) {}
  // The last reference gone: the application forgets this server.
  ~CKestoServer();
  CKestoServer(const CKestoServer&) = delete;
  CKestoServer& operator=(const CKestoServer&) = delete;

  // The root object in `result` (VT_DISPATCH) with S_OK; S_FALSE and an empty result without one.
  HRESULT GetApplication(Variant* result);
  // The automation UI cleared and WM_CLOSE posted to the main window.
  HRESULT Shutdown();

private:
  IKestoServerApp& m_app;
};

}  // namespace kesto
