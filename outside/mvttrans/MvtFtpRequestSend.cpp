#include "outside/mvttrans/MvtFtpRequest.h"

#include "outside/mvttrans/MvtTransExport.h"

namespace kesto {
namespace {
ReceiverId g_requestWindow = 0;
}  // namespace

void SetMvtFtpRequestWindow(ReceiverId window) { g_requestWindow = window; }

bool SendMvtFtpRequest(MvtFtpRequest& request) {
  if (g_requestWindow == 0) return false;
  return SendMessage(g_requestWindow, kMsgMvtFtpRequest, 0, reinterpret_cast<LPARAM>(&request)) != 0;
}

}  // namespace kesto
