/*
 * Hands field texts from posting threads to the frame that takes them, through a map under one
 * lock, and keeps data-source names in a list without duplicates.
 */
#include "text2d/TemplateFields.h"

#include <algorithm>

namespace kesto {

void CTemplateFieldFeed::Post(int fieldNumber, std::u16string text) {
  std::lock_guard lock(m_lock);
  m_pending[fieldNumber] = std::move(text);
}

// Finding and erasing share one lock, so a posted text is taken at most once; with nothing
// pending, the caller's text stays as it was.
bool CTemplateFieldFeed::Take(int fieldNumber, std::u16string& text) {
  std::lock_guard lock(m_lock);
  auto it = m_pending.find(fieldNumber);
  if (it == m_pending.end()) return false;
  text = std::move(it->second);
  m_pending.erase(it);
  return true;
}

bool CTemplateFieldFeed::HasPending() const {
  std::lock_guard lock(m_lock);
  return !m_pending.empty();
}

void CTemplateFieldFeed::Clear() {
  std::lock_guard lock(m_lock);
  m_pending.clear();
}

void AddDataSourceName(std::list<std::string>& names, const std::string& name) {
  if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return;
  names.push_front(name);
}

// Names A and B give A, tab, B, tab.
std::string JoinDataSourceNames(const std::list<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + '\t';
  return out;
}

}  // namespace kesto
