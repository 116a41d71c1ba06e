#pragma once
// Pseudo texture names (bit 31 set) that stand for real texture names, so users can hold a name for a
// texture of a given size and have it bound to a free one later.

#include <GL/gl.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/WinTypes.h"

class PseudoTexture {
public:
  PseudoTexture() = default;
  PseudoTexture(GLuint id, SIZE size, bool free) : m_id(id), m_size(size), m_free(free) {}

  GLuint Id() const { return m_id; }
  SIZE& Size() { return m_size; }
  void Size(const SIZE& size) { m_size = size; }
  bool Free() const { return m_free; }
  void Free(bool free) { m_free = free; }

private:
  GLuint m_id = 0;
  SIZE m_size{};
  bool m_free = true;
};

class GLPseudoTexMap {
public:
  static constexpr GLuint kPseudoBit = 0x80000000u;
  static constexpr GLsizei kPurge = INT32_MIN;

  void GenTextures(GLsizei count, GLuint* names);
  void DeleteTextures(GLsizei count, GLuint* names);
  PseudoTexture* find(GLuint name);
  GLuint Id(GLuint name);
  void Size(GLuint name, const SIZE& size);
  bool Allocate(GLuint name, const SIZE& size);
  void clear() { m_map.clear(); }
  size_t size() const { return m_map.size(); }

  static bool IsPseudo(GLuint name) { return (name & kPseudoBit) != 0; }

private:
  void Purge();

  // Shared ownership: after Allocate one record answers to two names, and each record must be
  // deleted exactly once when its last name goes.
  std::map<GLuint, std::shared_ptr<PseudoTexture>> m_map;
  static std::atomic<uint32_t> m_nextID;
};
