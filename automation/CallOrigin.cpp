/*
 * Keeps a per-thread flag that each guard raises and then restores to its former value, so guards
 * nest.
 */
#include "automation/CallOrigin.h"

namespace kesto {
namespace {
thread_local bool t_outsideCall = false;
}

bool IsOutsideAutomationCall() { return t_outsideCall; }

OutsideAutomationCall::OutsideAutomationCall() : m_before(t_outsideCall) { t_outsideCall = true; }
OutsideAutomationCall::~OutsideAutomationCall() { t_outsideCall = m_before; }

}  // namespace kesto
