/*
 * Keeps the state behind a properties strip for one 3D model element and carries out the user's
 * edits on it. Refresh copies the element into texts and check values; edits go to the element or
 * through a service, then Refresh runs again. Window actions go through optional callbacks, tested
 * before they are called. The model swap itself is a free function that builds and checks a new
 * element before it touches the old one.
 */
#include "document/3DObjectDialog.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "scene/Node.h"

namespace kesto {

namespace {

constexpr const char* kDefaultUnit = "default";

double RoundHalfAway(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;  // std::round rounds halves away from zero
}

}  // namespace

// The limits are exclusive: 1000 gives "1000.00 Bytes", 1500 gives "1.50 KB", 1000000 still gives
// "1000.00 KB" and 2500000 gives "2.50 MB".
std::string C3DObjectDialog::SizeText(int64_t bytes) {
  double s = double(bytes);
  const char* unit = "Bytes";
  if (bytes > 1000000) {
    s *= 0.000001;
    unit = "MB";
  } else if (s > 1000) {
    s *= 0.001;
    unit = "KB";
  }
  char text[96];
  std::snprintf(text, sizeof text, "Size on Disk: %2.2f %s", RoundHalfAway(s, 4), unit);
  return text;
}

// Without an element the previous texts stay. The maintain-surfaces choice belongs to the dialog,
// not the element, so it is not reloaded here.
void C3DObjectDialog::Refresh() {
  if (!m_element) return;
  // With no model present, the count noted at load time stands in.
  const int32_t triangles = m_element->GetModel() ? m_element->GetModel()->numtriangles : m_element->triangleCountAtLoad;
  CNode* node = m_element->GetNode();
  m_embedGeometry = m_element->embedGeometry ? 1 : 0;
  m_embedMaterials = m_element->embedMaterials ? 1 : 0;
  m_embedTextures = m_element->embedTextures ? 1 : 0;
  m_nameText = node ? node->GetName() : std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%d Triangles", int(triangles));
  m_trianglesText = text;
  m_fileText = m_element->modelPath;
  m_fileModified = false;
  m_sizeText = SizeText(m_element->GetMemorySize());
}

void C3DObjectDialog::HideStrip() {
  if (m_services.windowRect) m_placement.rect = m_services.windowRect();
  // The old visibility has to be saved before m_visible is cleared below.
  m_placement.showing = m_visible;
  m_placement.known = true;
  m_visible = false;
  if (m_services.showWindow) m_services.showWindow(false);
  // Text typed but not applied is dropped in favour of the element's path.
  m_fileText = m_element ? m_element->modelPath : std::string();
  m_fileModified = false;
}

void C3DObjectDialog::ShowStrip() {
  const ShellDisplayFlags flags = m_services.displayFlags ? m_services.displayFlags() : ShellDisplayFlags{};
  if (flags.embedded && (flags.interfaceHidden || !flags.interfacePlaced)) return;
  // The placement is that of the last hide; a strip never hidden keeps where it was made.
  if (m_placement.known && m_services.moveWindow) m_services.moveWindow(m_placement.rect);
  m_visible = true;
  if (m_services.showWindow) m_services.showWindow(true);
  // Arms the file edit again after Escape or the close box switched applying off.
  m_applyOnLeave = true;
}

void C3DObjectDialog::OnEmbedCheck(int32_t control, bool checked) {
  if (!m_element) return;
  const uint8_t value = checked ? 1 : 0;
  if (control == kEmbedGeometry) {
    m_element->embedGeometry = value;
  } else if (control == kEmbedMaterials) {
    m_element->embedMaterials = value;
  } else if (control == kEmbedTextures) {
    m_element->embedTextures = value;
  } else {
    // An unknown control changes nothing, so it causes neither a refresh nor a notification.
    return;
  }
  Refresh();
  if (m_services.notifyNode) m_services.notifyNode(m_element->GetNode());
}

void C3DObjectDialog::Replace(const std::string& path, bool option) {
  if (!m_element || !m_services.replaceModel) return;
  // Success rereads the element, whose path, count and size may have changed; the modified mark is
  // cleared on failure too.
  if (m_services.replaceModel(m_element->GetNode(), path, option, m_maintainSurfaces != 0)) Refresh();
  m_fileModified = false;
}

void C3DObjectDialog::OnBrowse() {
  if (!m_element || !m_services.browse) return;
  std::string chosen;
  // The element's current strips setting is the starting value, which the file dialog may change.
  bool option = m_element->strips != 0;
  if (!m_services.browse(m_element->modelPath, &chosen, &option)) return;
  m_fileText = chosen;
  Replace(chosen, option);
}

void C3DObjectDialog::OnFileEditLeave(const std::string& text, bool modified) {
  if (!m_element) return;
  m_fileText = text;
  m_fileModified = modified;
  // After Escape or the close box the typed text is kept here but not applied.
  if (!modified || !m_applyOnLeave) return;
  // An empty name, or no fileExists service, counts as not found.
  const bool exists = m_services.fileExists && !text.empty() && m_services.fileExists(text);
  if (exists) {
    Replace(text, m_element->strips != 0);
    return;
  }
  m_fileText = m_element->modelPath;
  m_fileModified = false;
  char message[1100];
  // The name is cut at 1000 characters so that the message fits its buffer.
  std::snprintf(message, sizeof message, "%.1000s not found.", text.c_str());
  if (m_services.showMessage) m_services.showMessage(message);
}

void C3DObjectDialog::OnCancel() {
  HideStrip();
  if (m_services.setShowFlag) m_services.setShowFlag(false);
}

// Updates the rectangle that the next ShowStrip restores, leaving the saved showing state alone.
void C3DObjectDialog::OnSize() {
  if (m_services.windowRect) {
    m_placement.rect = m_services.windowRect();
    m_placement.known = true;
  }
}

void C3DObjectDialog::PlaceOnStatusBar(int32_t statusBarTop) {
  if (!m_services.windowRect || !m_services.moveWindow) return;
  RECT rect = m_services.windowRect();
  // The height is taken before the edges move: a strip from 100 to 300 with the bar at 700 ends up
  // from 500 to 700.
  const int32_t height = rect.bottom - rect.top;
  rect.bottom = statusBarTop;
  rect.top = statusBarTop - height;
  m_services.moveWindow(rect);
  OnSize();
}

bool ReplaceModelFromFile(C3DObjectPrimitive& element, const std::string& path, bool option, bool maintainSurfaces,
                          const std::function<void(const std::string&)>& showMessage) {
  auto say = [&](const std::string& text) {
    if (showMessage) showMessage(text);
  };
  // The chosen file alone is read (".obj", ".3ds", ".prj" or ".3do"); a model that cannot be read, or
  // whose faces name vertices it does not hold, leaves the old one as it is.
  std::unique_ptr<CPrimitive> made;
  try {
    made.reset(Create3DObjectPrimitive(path, option, false));
  } catch (const std::exception&) {
    made.reset();
  }
  // The cast gives null both for a failed read and for another kind of primitive, so one test
  // covers them.
  auto* fresh = dynamic_cast<C3DObjectPrimitive*>(made.get());
  if (!fresh || !fresh->GetModel() || !CheckModelIndices(*fresh->GetModel())) {
    char text[1100];
    std::snprintf(text, sizeof text, "Failed to import %.1000s", path.c_str());
    say(text);
    return false;
  }
  // The units are copied while the old element still holds its model, so this must precede
  // TakeModelFrom; a failure here returns with the element's model and path not yet replaced.
  if (maintainSurfaces && !fresh->CopySurfaceUnitsFrom(element)) {
    say("3D Object replace failed.");
    return false;
  }
  // From here on the element changes; what is left of the new object is destroyed with `made` on
  // return.
  element.TakeModelFrom(fresh);
  element.modelPath = path;
  return true;
}

}  // namespace kesto
