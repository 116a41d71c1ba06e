#pragma once
// A number that tells one object apart from every other made in the process, also from a later
// object that happens to take the same address: automation objects keep it beside their pointer and
// compare it before they use the pointer again. A copy gets a number of its own.

#include <atomic>
#include <cstdint>

namespace kesto {

class InstanceSerial {
public:
  InstanceSerial() : m_value(Next()) {}
  InstanceSerial(const InstanceSerial&) : m_value(Next()) {}
  InstanceSerial& operator=(const InstanceSerial&) { return *this; }  // an object keeps its own
  uint64_t Value() const { return m_value; }

private:
  static uint64_t Next() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }
  uint64_t m_value;
};

}  // namespace kesto
