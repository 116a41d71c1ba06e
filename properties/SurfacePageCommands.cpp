// The surface page's database link, update flags and 3D model commands ("Stripify", smoothing
// "Update", "Deconstruct").

#include <cstdio>
#include <memory>
#include <set>

#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoNodeOps.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DObjectVBO.h"
#include "elements/CharacterPrimitive.h"
#include "platform/Prompt.h"
#include "properties/StyleView.h"
#include "properties/SurfaceDeconstruct.h"
#include "properties/SurfacePageData.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// Each text is cut to its first 80 characters, so a 95-character table name loses its last 15 and
// comes back shorter through FromLayer. The slot order here and in FromLayer must stay the same.
void ToLayer(SurfaceLayer& layer, const SurfaceDBLink& link) {
  layer.auxTexts[0] = link.dataSource.substr(0, 80);
  layer.auxTexts[1] = link.table.substr(0, 80);
  layer.auxTexts[2] = link.field.substr(0, 80);
  layer.auxInts[0] = link.record;
  layer.auxInts[1] = link.settings;
}

SurfaceDBLink FromLayer(const SurfaceLayer& layer) {
  return {layer.auxTexts[0], layer.auxTexts[1], layer.auxTexts[2], layer.auxInts[0], layer.auxInts[1]};
}

constexpr uint32_t kExternalUpdateBit = C3DObjectPrimitive::kExternalUpdateMarker;  // bit 7 of a layer's flag word
constexpr uint32_t kZltUpdateBit = C3DObjectPrimitive::kZltUpdateMarker;            // bit 8

}  // namespace

// ---- database link ----

void CSurfacePropPage::OnDBLink() {
  // Loads the link of the current surface first, so the dialog starts from what is stored. The
  // dialog works on a copy, and cancelling leaves both `link` and the element as they were after
  // this load.
  TransferDBLink(false);
  SurfaceDBLink edited = link;
  if (!SurfacePageHost().RunDBLinkDialog(edited)) return;
  link = edited;
  TransferDBLink(true);
}

// Moves the link between the page and wherever the element keeps it: into the element when `store`
// is true, into `link` otherwise. The kinds are tried in turn, and an element that fits none of
// them leaves `link` unchanged.
void CSurfacePropPage::TransferDBLink(bool store) {
  if (element == nullptr) return;
  const int32_t surface = currentSurface, unit = textureUnit;
  if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element); model != nullptr && m_role == SurfaceRole::Model3D) {
    std::vector<SurfaceLayer*> layers;
    // Surfaces count from 1 on the page and from 0 in the model, so surface 3 is part 2. Surface 0
    // stands for all parts: storing writes to every layer found, loading reads the first one.
    if (surface > 0) {
      if (SurfaceLayer* l = model->GetLayer(surface - 1, unit)) layers.push_back(l);
    } else {
      // Parts can share a layer. The set drops repeats, while the vector keeps part order, so the
      // front layer is that of the first part that has one.
      std::set<SurfaceLayer*> seen;
      for (int32_t g = 0; g < model->GetPartCount(); ++g)
        if (SurfaceLayer* l = model->GetLayer(g, unit); l != nullptr && seen.insert(l).second) layers.push_back(l);
    }
    if (layers.empty()) return;
    if (store)
      for (SurfaceLayer* l : layers) ToLayer(*l, link);
    else
      link = FromLayer(*layers.front());
    return;
  }
  // A movie shows on the page through the picture it plays into; the link is the movie element's own.
  if (element->owner != nullptr && element->owner->GetType() == TypeMovie &&
      SurfacePageHost().TransferMovieDBLink(element->owner, link, store))
    return;
  // When the host answers false here or for the owner above, the element goes on to the image and
  // character cases below.
  if (element->GetType() == TypeMovie && SurfacePageHost().TransferMovieDBLink(element, link, store)) return;
  if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element)) {
    if (store) {
      image->dbDataSource = link.dataSource;
      image->dbTable = link.table;
      image->dbField = link.field;
      image->dbRecordNumber = link.record;
      image->dbSettings = link.settings;
    } else {
      link = {image->dbDataSource, image->dbTable, image->dbField, image->dbRecordNumber, image->dbSettings};
    }
    return;
  }
  if (auto* character = dynamic_cast<CCharacterPrimitive*>(element); character != nullptr && element->GetType() == TypeCharacter3D) {
    std::vector<MaterialProperties*> layers;
    // Surface 2 visits only layer index 1, while surface 0 visits 0, 1 and 2.
    for (int32_t g = surface > 0 ? surface - 1 : 0; g < (surface > 0 ? surface : 3); ++g)
      if (MaterialProperties* l = character->GetMaterialLayer(g, unit)) layers.push_back(l);
    if (layers.empty()) return;
    if (store) {
      // A character keeps its links in a map keyed by the layer's address, not in the layer
      // itself. The order of the values differs from SurfaceDBLink: the field comes second and the
      // table after the record.
      for (MaterialProperties* l : layers)
        character->links[l] = CCharacterPrimitive::LayerLink{link.dataSource, link.field, link.record, link.table, link.settings};
    } else {
      // A layer that never had a link stored has no entry and loads as an empty link, which clears
      // what the page held before.
      auto it = character->links.find(layers.front());
      link = it == character->links.end() ? SurfaceDBLink{}
                                           : SurfaceDBLink{it->second.source, it->second.table, it->second.column,
                                                           it->second.record, it->second.settings};
    }
  }
}

// ---- update flags ----

void CSurfacePropPage::LoadUpdateFlags() {
  if (element == nullptr) return;
  auto* model = m_role == SurfaceRole::Model3D ? dynamic_cast<C3DObjectPrimitive*>(element) : nullptr;
  // One chosen surface of a model reads its own layer's bits, and a missing layer shows both
  // switches off. With surface 0, or for other elements, the movie's switches are asked for first;
  // if there are none, the element's own fields are used, which for a model hold the summary made
  // by StoreUpdateFlags.
  if (model != nullptr && currentSurface > 0) {
    const SurfaceLayer* l = model->GetLayer(currentSurface - 1, textureUnit);
    externalUpdate = l != nullptr && (l->marker & kExternalUpdateBit) != 0;
    zltUpdate = l != nullptr && (l->marker & kZltUpdateBit) != 0;
  } else if (!TransferMovieSwitches(false)) {
    externalUpdate = element->externalUpdate != 0;
    zltUpdate = element->remoteUpdate != 0;
  }
}

// A movie shows on the page through the picture it plays into; the switches are the movie element's
// own, which its record keeps.
bool CSurfacePropPage::TransferMovieSwitches(bool store) {
  // An owning movie goes before the element itself. With neither a movie, the result is false,
  // which sends LoadUpdateFlags to the element's own fields.
  CPrimitive* movie = element->owner != nullptr && element->owner->GetType() == TypeMovie ? element->owner
                      : element->GetType() == TypeMovie                                    ? element
                                                                                           : nullptr;
  return movie != nullptr && SurfacePageHost().TransferMovieUpdateSwitches(movie, zltUpdate, externalUpdate, store);
}

void CSurfacePropPage::StoreUpdateFlags() {
  if (element == nullptr) return;
  auto* model = m_role == SurfaceRole::Model3D ? dynamic_cast<C3DObjectPrimitive*>(element) : nullptr;
  // Without a loaded mesh there are no layers to mark, so the switches go to the element's fields,
  // and to the movie as well if there is one.
  if (model == nullptr || !model->model) {
    element->externalUpdate = externalUpdate ? 1 : 0;
    element->remoteUpdate = zltUpdate ? 1 : 0;
    TransferMovieSwitches(true);
    return;
  }
  auto mark = [&](SurfaceLayer* l) {
    if (l == nullptr) return;
    // Both bits are cleared first so that a switch turned off really goes off, and the other
    // marker bits are kept. On a layer, external update counts only together with Zlt update:
    // external on with Zlt off leaves both bits clear.
    l->marker &= ~(kExternalUpdateBit | kZltUpdateBit);
    if (zltUpdate) l->marker |= kZltUpdateBit;
    if (zltUpdate && externalUpdate) l->marker |= kExternalUpdateBit;
  };
  if (currentSurface > 0)
    mark(model->GetLayer(currentSurface - 1, textureUnit));
  else
    for (auto& first : model->model->materials) mark(first.get());
  // The element's summary: some layer with external update, some layer with Zlt update.
  model->SumUpdateFlags();
}

// ---- model commands ----

void CSurfacePropPage::OnStripify() {
  auto* model = m_role == SurfaceRole::Model3D ? dynamic_cast<C3DObjectPrimitive*>(element) : nullptr;
  if (model == nullptr) return;
  // Strips are built into the vertex buffer, so a model without one only gets the message, and
  // `strips` stays as it was.
  if (model->GetVBO() == nullptr) {
    CNode* node = Node();
    char text[600];
    std::snprintf(text, sizeof text, kNoVertexBufferText, node != nullptr ? node->GetName().c_str() : "");
    AskUser(text, "", MB_OK | MB_ICONERROR);
    return;
  }
  model->strips = 1;
  // The buffer is rebuilt with the canvas current, and the canvas is released only if this call
  // made it so. A failed build drops the buffer, after which another Stripify ends in the message
  // above.
  const bool made = SurfacePageHost().MakeCanvasCurrent();
  if (model->GetVBO()->Build() < 0) model->vbo.reset();
  if (made) SurfacePageHost().ReleaseCanvas();
  UpdateData(false);
  SurfacePageHost().RedrawCanvas();
}

void CSurfacePropPage::OnSmoothingUpdate() {
  auto* model = m_role == SurfaceRole::Model3D ? dynamic_cast<C3DObjectPrimitive*>(element) : nullptr;
  if (model == nullptr) {
    AskUser(kOnly3DObjectsText, "", MB_OK);
    return;
  }
  // The shown value is cast to float to match the stored type, so an unchanged angle skips the
  // recalculation of the normals and only redraws.
  if (float(smoothingShown) != model->smoothingAngle) {
    model->smoothingAngle = float(smoothingShown);
    const bool made = SurfacePageHost().MakeCanvasCurrent();
    model->RecalculateNormals();
    if (made) SurfacePageHost().ReleaseCanvas();
  }
  SurfacePageHost().RedrawCanvas();
}

void CSurfacePropPage::OnDeconstruct() {
  auto* model = m_role == SurfaceRole::Model3D ? dynamic_cast<C3DObjectPrimitive*>(element) : nullptr;
  CNode* node = Node();
  if (model == nullptr || node == nullptr || !model->model) {
    AskUser(kOnly3DObjectsText, "", MB_OK);
    return;
  }
  const int32_t type = element->GetType();
  // DeconstructModel makes Wavefront parts for whatever is not 3D Studio, so other model types
  // have to be stopped here.
  if (type != TypeWavefront && type != Type3DStudio) {
    AskUser(kUnknownModelTypeText, "", MB_OK);
    return;
  }
  CTimelineDoc* doc = SceneDocument();
  auto* graph = dynamic_cast<CSceneGraph*>(element->GetSceneGraph());
  if (doc == nullptr || graph == nullptr) return;
  // DeconstructModel may create vertex buffers for the parts, so the canvas is made current around
  // it.
  const bool made = SurfacePageHost().MakeCanvasCurrent();
  CNode* group = DeconstructModel(*graph, *node, *model, SurfacePageHost().CanvasFrame());
  if (made) SurfacePageHost().ReleaseCanvas();
  if (group == nullptr) return;
  // One undo step: the model node leaves, the group stands in its place; Undo brings the model back.
  auto event = std::make_unique<CUndoDeconstruct>(node, group);
  // The page lets go of the element before its node leaves the scene.
  element = nullptr;
  m_lastElement = nullptr;
  // The undo list takes over the event only when Do succeeds; otherwise the event is destroyed
  // here and gives back the references it holds.
  if (event->Do()) doc->GetUndoList()->Push(event.release());
}

}  // namespace kesto
