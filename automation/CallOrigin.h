#pragma once
// Where the automation call running on this thread came from. The automation socket marks the calls
// it carries for outside clients; members that take or hand out in-process addresses (raw pixel
// pointers, a bitmap in memory) refuse those calls, since an address from another process means
// nothing here and one made up by a client would be read or written blindly.

namespace kesto {

// True while a call from the automation socket runs on this thread.
bool IsOutsideAutomationCall();

// Marks the calls on this thread as coming from the automation socket while it lives.
class OutsideAutomationCall {
public:
  OutsideAutomationCall();
  ~OutsideAutomationCall();
  OutsideAutomationCall(const OutsideAutomationCall&) = delete;
  OutsideAutomationCall& operator=(const OutsideAutomationCall&) = delete;

private:
  bool m_before;
};

}  // namespace kesto
