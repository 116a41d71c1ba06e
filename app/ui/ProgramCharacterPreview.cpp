/*
 * Carries the character preview's two actions into the window's open session: one types a
 * character on the canvas, the other gives the document a face.
 */
#include "app/ui/ProgramCharacterPreview.h"

#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "document/TimelineDoc.h"
#include "properties/FontCatalog.h"
#include "properties/ui/CharacterPreview.h"

namespace kesto {

bool TypeCharacterPreview(MainWindow* window, int code, bool wide) {
  SceneSession* session = window ? window->Session() : nullptr;
  CMfcglView* canvas = session ? session->Canvas() : nullptr;
  if (!canvas) return false;
  TypePreviewCharacter(*canvas, code, wide);
  if (CanvasWidget* widget = window->CanvasWindow()) widget->update();
  return true;
}

// Needs only a session, unlike typing: without a canvas the face is still applied and just the
// redraw is skipped.
bool ApplyCharacterPreviewFace(MainWindow* window, const std::string& face) {
  SceneSession* session = window ? window->Session() : nullptr;
  if (!session) return false;
  const bool applied = ApplyPreviewFaceToScene(&session->Document(), face, [](const LOGFONTA& font) {
    return fonts::SpaceWidth(font);
  });
  if (CMfcglView* canvas = session->Canvas()) canvas->Invalidate();
  return applied;
}

}  // namespace kesto
