#pragma once
// An event that another process can set: the program started for a client sets "KestoStartupEvent",
// on which that client waits. Built on a POSIX named semaphore whose name carries the user id and the
// configuration folder, so separate users and separate test folders never meet.

#include <semaphore.h>

#include <string>

namespace kesto {

class CrossProcessEvent {
public:
  CrossProcessEvent() = default;
  ~CrossProcessEvent();
  CrossProcessEvent(const CrossProcessEvent&) = delete;
  CrossProcessEvent& operator=(const CrossProcessEvent&) = delete;

  // The semaphore name for an event name: "/<name>-<uid>[-<folder hash>]", unsafe characters replaced.
  static std::string SystemName(const std::string& eventName);

  // Creates the event not set (or opens it when it exists). The creator removes the name when closed.
  bool Create(const std::string& eventName);
  // Opens an existing event; false when nobody created it.
  bool Open(const std::string& eventName);
  bool IsOpen() const { return m_sem != SEM_FAILED; }

  bool Set();
  // Waits for the event up to timeoutMs (negative waits for ever); true when it was set.
  bool Wait(int timeoutMs);
  void Close();

private:
  sem_t* m_sem = SEM_FAILED;
  std::string m_name;
  bool m_owner = false;
};

constexpr const char* kStartupEventName = "KestoStartupEvent";

}  // namespace kesto
