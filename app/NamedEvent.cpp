/*
 * Models an event shared between processes by a semaphore count: above zero is set, zero is not
 * set. Create or Open must succeed before Set and Wait do anything but return false. Nothing here
 * resets the event, so once set it lets later waits through too.
 */
#include "app/NamedEvent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace kesto {

CrossProcessEvent::~CrossProcessEvent() { Close(); }

std::string CrossProcessEvent::SystemName(const std::string& eventName) {
  std::string name = "/";
  for (char c : eventName.substr(0, 160)) {
    name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  }
  name += '-';
  name += std::to_string(getuid());
  // The folder text is hashed as written, so both processes need the same spelling to meet.
  if (const char* folder = std::getenv("KESTO_CONFIG_DIR"); folder != nullptr && *folder != '\0') {
    char hash[24];
    std::snprintf(hash, sizeof hash, "-%zx", std::hash<std::string>{}(folder));
    name += hash;
  }
  return name;
}

bool CrossProcessEvent::Create(const std::string& eventName) {
  Close();
  m_name = SystemName(eventName);
  // Without O_EXCL an existing semaphore is opened with its present count; the initial 0 applies
  // only to a new one.
  m_sem = sem_open(m_name.c_str(), O_CREAT, 0600, 0);
  m_owner = m_sem != SEM_FAILED;
  return IsOpen();
}

bool CrossProcessEvent::Open(const std::string& eventName) {
  Close();
  m_name = SystemName(eventName);
  m_sem = sem_open(m_name.c_str(), 0);
  return IsOpen();
}

bool CrossProcessEvent::Set() {
  if (!IsOpen()) return false;
  int value = 0;
  // A set event stays set once: posting again would let two waits through.
  if (sem_getvalue(m_sem, &value) == 0 && value > 0) return true;
  return sem_post(m_sem) == 0;
}

bool CrossProcessEvent::Wait(int timeoutMs) {
  if (!IsOpen()) return false;
  int rc;
  if (timeoutMs < 0) {
    do rc = sem_wait(m_sem);
    while (rc != 0 && errno == EINTR);
  } else {
    // sem_timedwait takes an absolute time, so a retry after a signal does not lengthen the wait.
    // For 2500 ms from 10.7 s the sum is 12 s and 1200000000 ns, carried to 13 s and 200000000 ns.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    do rc = sem_timedwait(m_sem, &deadline);
    while (rc != 0 && errno == EINTR);
  }
  if (rc != 0) return false;
  // Waiting took the count; put it back so the event reads as set, like a manual-reset event.
  sem_post(m_sem);
  return true;
}

void CrossProcessEvent::Close() {
  if (m_sem != SEM_FAILED) sem_close(m_sem);
  if (m_owner) sem_unlink(m_name.c_str());
  m_sem = SEM_FAILED;
  m_owner = false;
}

}  // namespace kesto
