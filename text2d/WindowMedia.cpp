#include "text2d/WindowMedia.h"

#include <GL/gl.h>

#include "elements/2DObjectPrimitive.h"
#include "elements/TextImage.h"
#include "render_device/GL.h"
#include "scene/KeyFrame.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {
// What an object is given when it is only to ready its texture.
const FrameValues& EmptyValues() {
  static const FrameValues empty{};
  return empty;
}
}  // namespace

CPrimitive* CWindowMediaHost::ObjectOf(uint32_t elementId) const {
  if (elementId >= CObjectTable::kReservedKey) return nullptr;
  const auto* entry = m_window.m_ObjectTable.Find(uint16_t(elementId));
  return entry && entry->m_nRefCount > 0 && entry->m_pData ? entry->m_pData->object.get() : nullptr;
}

void CWindowMediaHost::PrepareEmbedded(uint32_t elementId, int kind, bool hidden) {
  CPrimitive* object = ObjectOf(elementId);
  if (!object) return;
  auto* image = dynamic_cast<C2DObjectPrimitive*>(object);
  if (image && kind == CMyElementObj::kImage && !hidden) {
    // A shown picture: its texture in the drawing thread's context.
    image->PrepareTexture(false);
    return;
  }
  // Movies and flipbooks (re)make their frame textures from empty values; hidden pictures likewise.
  object->SetFrameValues(&EmptyValues());
}

// Region backgrounds are drawn, sized and readied by the program's draw host.
bool CWindowMediaHost::FitRegionImage(CLegacyRowBased&, int, int) { return false; }

bool CWindowMediaHost::DrawEmbedded(uint32_t elementId, const RECT& rect, const FrameValues* values, CGL* device) {
  CPrimitive* object = ObjectOf(elementId);
  auto* picture = dynamic_cast<C2DTextImage*>(object);
  if (!picture || !device) return false;
  // The object sets its own colour and texture state; the glyphs drawn after it get theirs back.
  float colour[4] = {1, 1, 1, 1};
  device->GetFloatv(GL_CURRENT_COLOR, colour);
  const int width = int(rect.right - rect.left), height = int(rect.bottom - rect.top);
  picture->DrawImage(&m_window, values, int(rect.left), int(rect.top), int(rect.right), int(rect.bottom), width, height);
  device->Color4fv(colour);
  device->Enable(GL_TEXTURE_2D, nullptr);
  return true;
}

}  // namespace kesto
