#include "app/KestoServer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "app/Logger.h"
#include "platform/Dispatch.h"

namespace kesto {

namespace {

// Above normal (nice −1) for the thread that serves the client's calls, where the system allows it; a
// thread already above it, or without the right, keeps its priority.
void RaiseCallingThreadPriority() {
  constexpr int kAboveNormal = -1;
  const id_t thread = id_t(::syscall(SYS_gettid));
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, thread);
  if ((nice == -1 && errno != 0) || nice <= kAboveNormal) return;
  ::setpriority(PRIO_PROCESS, thread, kAboveNormal);
}

}  // namespace

CKestoServer::~CKestoServer() {
  if (m_app.GetServer() == this) m_app.SetServer(nullptr);
}

HRESULT CKestoServer::GetApplication(Variant* result) {
  if (result == nullptr) return E_POINTER;
  result->Clear();
  if (m_app.IsLogging()) m_app.WriteLog("Client obtaining Kesto interface", "Plugin", kLogRoutine);
  m_app.SetServer(this);
  RaiseCallingThreadPriority();
  IDispatch* root = m_app.NewRootObject();
  if (root == nullptr) return S_FALSE;
  *result = Variant::AttachDispatch(root);
  return S_OK;
}

HRESULT CKestoServer::Shutdown() {
  if (m_app.IsLogging()) m_app.WriteLog("Server is shutting down...", "Plugin", kLogRoutine);
  m_app.SetAutomationUI(false);
  m_app.PostCloseToMainWindow();
  return S_OK;
}

}  // namespace kesto
