#pragma once
// The one implementation of an interface that a higher folder installs for a lower one, with the
// interface's own defaults standing in while none is installed (tests, tools, a program without the
// layer that implements it). Installing and reading are safe from any thread; the caller keeps the
// installed object alive until it takes it out again.

#include <atomic>

namespace kesto {

template <class Interface>
class InstalledService {
public:
  constexpr InstalledService() = default;
  void Install(Interface* service) { m_service.store(service); }  // null takes it out
  Interface& Get() {
    if (Interface* service = m_service.load()) return *service;
    // Made on first use, so a call during another file's static start-up still finds it.
    static Interface fallback;
    return fallback;
  }

private:
  std::atomic<Interface*> m_service{nullptr};
};

}  // namespace kesto
