/*
 * Keeps the installed clients pointer in an atomic, so threads can set and read it without a lock.
 */
#include "automation/AutomationClients.h"

#include <atomic>

namespace kesto {

namespace {
std::atomic<IAutomationClients*> g_clients{nullptr};
}  // namespace

void SetAutomationClients(IAutomationClients* clients) { g_clients.store(clients); }
IAutomationClients* GetAutomationClients() { return g_clients.load(); }

}  // namespace kesto
