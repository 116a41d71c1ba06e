/*
 * Swaps real texture names for pseudo names and lends free records to other names by size. A
 * deleted name keeps its record, marked free, until Allocate finds it.
 */
#include "render_device/GLPseudoTexMap.h"

std::atomic<uint32_t> GLPseudoTexMap::m_nextID{0};

// `names` holds real names on entry and pseudo names on return. The counter is shared by all maps;
// its first value gives 0x80000001.
void GLPseudoTexMap::GenTextures(GLsizei count, GLuint* names) {
  if (count < 1 || !names) return;
  for (GLsizei i = 0; i < count; ++i) {
    const GLuint pseudo = (m_nextID.fetch_add(1) + 1) | kPseudoBit;
    m_map.try_emplace(pseudo, std::make_shared<PseudoTexture>(names[i], SIZE{}, true));
    names[i] = pseudo;
  }
}

void GLPseudoTexMap::DeleteTextures(GLsizei count, GLuint* names) {
  if (count == kPurge) return Purge();
  if (count < 1 || !names) return;
  for (GLsizei i = 0; i < count; ++i) {
    if (!IsPseudo(names[i])) continue;
    PseudoTexture* record = find(names[i]);
    if (!record) continue;
    record->Free(true);
    // Hands the real name back in the caller's array.
    names[i] = record->Id();
  }
}

void GLPseudoTexMap::Purge() {
  auto first = m_map.begin();
  if (first == m_map.end()) return;
  const SIZE& size = first->second->Size();
  if (size.cx == 0 && size.cy == 0) {
    m_map.erase(first);
  } else {
    first->second->Free(true);
  }
}

PseudoTexture* GLPseudoTexMap::find(GLuint name) {
  auto found = m_map.find(name);
  return found == m_map.end() ? nullptr : found->second.get();
}

GLuint GLPseudoTexMap::Id(GLuint name) {
  PseudoTexture* record = find(name);
  return record ? record->Id() : 0;
}

void GLPseudoTexMap::Size(GLuint name, const SIZE& size) {
  PseudoTexture* record = find(name);
  if (!record) return;
  record->Size(size);
  record->Free(false);
}

bool GLPseudoTexMap::Allocate(GLuint name, const SIZE& size) {
  if (!IsPseudo(name)) return false;
  for (auto& [key, record] : m_map) {
    // Only an exact size match will do; the first free record in name order wins.
    if (!record->Free() || record->Size().cx != size.cx || record->Size().cy != size.cy) continue;
    // Copied before the map is written, as assigning to `name` may replace the very pointer
    // `record` refers to.
    std::shared_ptr<PseudoTexture> chosen = record;
    chosen->Free(false);
    m_map[name] = std::move(chosen);
    return true;
  }
  return false;
}
