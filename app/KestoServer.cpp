#include "app/KestoServer.h"

#include <pthread.h>
#include <sched.h>

#include "app/Logger.h"
#include "platform/Dispatch.h"

namespace kesto {

namespace {

// Above normal for the thread that serves the client's calls: one step over the process's own share
// where the scheduler lets us, else left as it is.
void RaiseCallingThreadPriority() {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  const int highest = sched_get_priority_max(policy);
  if (param.sched_priority < highest) {
    ++param.sched_priority;
    pthread_setschedparam(pthread_self(), policy, &param);
  }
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
