#pragma once
// A composed picture with its GL texture: the picture of a nested text block, a face or edge texture.
// The pixels live here; the texture is made from them in the current GL context and made again after a
// change.

#include <cstdint>
#include <string>

#include "outside/velmar2dcg/Dib.h"

class CTextureDIB {
public:
  CTextureDIB() = default;
  ~CTextureDIB();
  CTextureDIB(const CTextureDIB&) = delete;
  CTextureDIB& operator=(const CTextureDIB&) = delete;

  bool CreateDIB(int width, int height);
  // Picture files, through Magick++.
  bool Read(const std::string& path);
  bool Write(const std::string& path) const;
  // Draws another picture over this one (source over) with its top-left at x, y.
  void OverlayTex(const CDib& picture, int x, int y);
  // Takes new pixels for the texture at the next LoadTex.
  void RecacheDIB() { m_bDirty = true; }

  // Makes (or refreshes) the texture in the current GL context; 0 when there is none.
  unsigned GenerateTex();
  unsigned LoadTex() { return m_bDirty || !m_texture ? GenerateTex() : m_texture; }
  unsigned Texture() const { return m_texture; }
  // Forgets the texture name without deleting it (its context is gone).
  void DropTexture() { m_texture = 0; }

  CDib& Dib() { return m_dib; }
  const CDib& Dib() const { return m_dib; }

private:
  CDib m_dib;
  unsigned m_texture = 0;
  bool m_bDirty = true;
};
