/*
 * Passes a request synchronously to the window a stored finder names, so the answer is in the
 * caller's record on return. Without a finder, or with window 0, nothing is sent.
 */
#include "outside/mvttrans/MvtFtpRequest.h"

#include "outside/mvttrans/MvtTransExport.h"

namespace kesto {
namespace {
std::function<ReceiverId()>& RequestWindow() {
  static std::function<ReceiverId()> finder;
  return finder;
}
}  // namespace

void SetMvtFtpRequestWindowFinder(std::function<ReceiverId()> finder) { RequestWindow() = std::move(finder); }

bool SendMvtFtpRequest(MvtFtpRequest& request) {
  const ReceiverId window = RequestWindow() ? RequestWindow()() : 0;
  if (window == 0) return false;
  return SendMessage(window, kMsgMvtFtpRequest, 0, reinterpret_cast<LPARAM>(&request)) != 0;
}

}  // namespace kesto
