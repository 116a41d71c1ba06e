/*
 * Keeps a text as a list of character codes together with one prototype character, and treats the
 * character elements directly below its own node as the live text. Attribute setters generally
 * write to each live character and then to the prototype, while getters mostly ask the prototype
 * alone. CopyAppearance moves a look between the prototype and a character, and prototypeStored
 * decides both the direction and whether the prototype goes into the record. Drawing walks the
 * child nodes with their own frame values. The record is read by position, so the storing and
 * loading halves of Serialize must keep the same order.
 */
#include "elements/3DTemplate.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "elements/3DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Archive.h"
#include "platform/TextCodec.h"
#include "platform/Variant.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TemplateMatch.h"

namespace kesto {

namespace {

LONG ReadLong(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

}  // namespace

// The prototype exists from construction on, which is why the setters and getters use it without a
// null check.
C3DTemplate::C3DTemplate() : CPrimitive(false), prototype(std::make_unique<CCharacterPrimitive>()) {
  typeId = Type3DTemplate;
  kind = Kind3DTemplate;
}

C3DTemplate::~C3DTemplate() {
  // The movie goes first, while the element it was created for still has its other parts.
  movie.reset();
  prototype.reset();
  codes.clear();
  nodeIds.clear();
}

void C3DTemplate::GetSize(double* width, double* height) const {
  const double w = double(localBounds[1]) - double(localBounds[0]);
  if (width) *width = w;
  if (height) *height = w;
}

void C3DTemplate::CollectFileNames(std::vector<std::string>* names) {
  // Until a look has been copied or loaded, the prototype has nothing of its own to report.
  if (prototypeStored) prototype->CollectFileNames(names);
}

void C3DTemplate::RegisterName(std::map<std::string, CPrimitive*>* names) {
  prototype->RegisterName(names);
  CPrimitive::RegisterName(names);
}

bool C3DTemplate::FindTemplateMatch(const std::string& bracedLink, TemplateMatch* match) {
  // On a miss the caller's match is left untouched; on a hit it is reset first, so no old field
  // survives.
  if (!prototype || prototype->GetName(false) != bracedLink) return false;
  *match = TemplateMatch{};
  match->element = prototype.get();
  return true;
}

// Looks at direct children only, in node order, and skips children that are not characters.
// Without a node the list is empty. The pointers are borrowed from the nodes.
std::vector<CCharacterPrimitive*> C3DTemplate::Characters() const {
  std::vector<CCharacterPrimitive*> out;
  if (!node) return out;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
    if (auto* c = dynamic_cast<CCharacterPrimitive*>(child->GetPrimitive())) out.push_back(c);
  return out;
}

// Accepts the template's node or one of its direct children; the search goes up a single level, so
// a deeper descendant gives null.
C3DTemplate* C3DTemplate::FromNode(CNode* n) {
  if (!n) return nullptr;
  if (auto* t = dynamic_cast<C3DTemplate*>(n->GetPrimitive())) return t;
  if (CNode* parent = n->GetParent()) return dynamic_cast<C3DTemplate*>(parent->GetPrimitive());
  return nullptr;
}

// Tries the channel's canvas view, then its object texture view, then the active document's view.
// The result can still be null, so callers must check it.
ICanvasView* C3DTemplate::CanvasView() const {
  INodeChannel* channel = GetFrameBuffer();
  ICanvasView* view = channel ? channel->GetCanvasView() : nullptr;
  if (!view && channel) view = channel->GetObjectTextureView();
  if (!view)
    if (IApplicationHooks* hooks = GetApplicationHooks()) view = hooks->ActiveDocumentCanvasView();
  return view;
}

// The scene's document comes first and the channel's is the fallback; null when neither has one.
INodeDocument* C3DTemplate::Document() const {
  auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  INodeDocument* doc = scene ? scene->GetDocument() : nullptr;
  if (!doc)
    if (INodeChannel* channel = GetFrameBuffer()) doc = channel->GetDocument();
  return doc;
}

// ---- drawing ----

int32_t C3DTemplate::RenderTemplate(const FrameValues* /*values*/, int32_t frame, int32_t field) {
  // The values passed in are not used: DrawCharacters asks each child for its own at this frame
  // and field.
  DrawCharacters(frame, field);
  return 1;
}

void C3DTemplate::Draw(const FrameValues* /*values*/, void* /*context*/, int32_t /*flags*/) {
  DrawCharacters(GetCurrentFrame(), GetCurrentField());
}

void C3DTemplate::DrawCharacters(int32_t frame, int32_t field) {
  // With selfDraw set nothing is drawn here, and without a node there are no children to walk.
  if (selfDraw || !node) return;
  GLint renderMode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &renderMode);
  const bool selecting = renderMode == GL_SELECT;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) {
    CPrimitive* e = child->GetPrimitive();
    if (!e) continue;
    FrameValuesRef v = child->GetFrameValues(frame, field, false);
    if (!v) continue;
    // The mode is set before the push and again before the pop, because a character's Draw may
    // leave another matrix stack selected and the pop would then hit the wrong one.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // A character the template draws is picked as the template's second part, by its own node.
    if (selecting) glPushName(GLuint(3000 + child->GetId()));
    // v stays in scope until after Draw, so the values handed over as a bare pointer remain alive
    // while the character uses them.
    e->SetFrameValues(v.get());
    e->Draw(v.get(), nullptr, 0);
    if (selecting) glPopName();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
}

bool C3DTemplate::DrawSelection(void* device) {
  if (!CPrimitive::DrawSelection(device)) return false;
  // An animating template has no caret, but its base selection has been drawn, so the result is
  // still true.
  if (animate || !node) return true;
  FrameValuesRef values = node->GetFrameValues(GetCurrentFrame(), GetCurrentField(), false);
  if (!values) return true;
  // The caret, drawn so that it shows on any background.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  ApplyTransform(values.get(), GetCurrentFrame(), GetCurrentField(), true, true, true, true);
  // Lighting or a texture would tint the white. XOR with full white inverts each colour bit, so a
  // channel of 0x20 shows as 0xDF.
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_XOR);
  glColor4f(1, 1, 1, 1);
  const float x = float(caret[0]), y = float(caret[1]), z = float(caret[2]);
  glBegin(GL_LINES);
  glVertex3f(x, y - 0.125f, z);
  glVertex3f(x, y + 0.375f, z);
  // Three short crossbars: at the bottom, the top and the text position itself. For y = 0 they lie
  // at -0.125, 0.375 and 0.
  for (float at : {y - 0.125f, y + 0.375f, y}) {
    glVertex3f(x - 0.025f, at, z);
    glVertex3f(x + 0.025f, at, z);
  }
  glEnd();
  glPopMatrix();
  glPopAttrib();
  return true;
}

void C3DTemplate::AdvanceMovie() {
  if (movie) movie->AdvanceFrame();
}

// ---- text ----

std::u16string C3DTemplate::GetTextBstr(bool ansi) const {
  std::u16string out;
  // The wide form takes the low 16 bits of a code, the ANSI form the low 8 bits read as code page
  // 1252: 0x80 gives the euro sign there but U+0080 in the wide form. Zero codes are left out, so
  // the result can be shorter than codes.
  for (uint32_t c : codes) {
    if (!ansi) {
      if (char16_t(c & 0xFFFF) != 0) out.push_back(char16_t(c & 0xFFFF));
      continue;
    }
    const char byte = char(c & 0xFF);
    if (byte == 0) continue;
    const std::u16string converted = Cp1252ToUtf16(std::string_view(&byte, 1));
    // A byte the conversion yields nothing for is kept under its own value, so the character is
    // not lost.
    if (converted.empty())
      out.push_back(char16_t(uint8_t(byte)));
    else
      out += converted;
  }
  return out;
}

HRESULT C3DTemplate::SetRtfText(int32_t source, const char* text) {
  if (source != 1) return E_INVALIDARG;
  if (!text) return E_POINTER;
  return E_NOTIMPL;
}

void C3DTemplate::SetFont(CFontData* font) {
  for (CCharacterPrimitive* c : Characters()) c->SetFont(font);
  prototype->SetFont(font);
}

void C3DTemplate::SetAnimateMode(bool on) {
  if (bool(animate) == on) return;
  // The mode is stored before the view checks below, so it changes even when there is no node or
  // the scene is not the one its document shows.
  animate = on ? 1 : 0;
  // The views show the characters as nodes of their own while the template animates them one by one,
  // and forget them otherwise; only the template stays selected.
  auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  INodeDocument* doc = Document();
  if (!node || !scene || !doc || doc->GetCurrentScene() != static_cast<INodeScene*>(scene)) return;
  // The children are gathered first, so the notifications and deselections do not run in the
  // middle of a walk that depends on the child list.
  std::vector<CNode*> children;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) children.push_back(child);
  for (CNode* child : children) {
    doc->NotifyViews(on ? 4 : 5, child);
    if (scene->IsSelected(child)) scene->Deselect(child);
  }
  scene->ClearSelection();
  scene->Select(node);
  doc->NotifyViews(1, node);
}

namespace {

// The canvas's rendering context, made current for the first texture load of a copy when the thread has
// none, and released when the copy ends.
class CanvasContextForCopy {
public:
  explicit CanvasContextForCopy(ICanvasView* view) : m_view(view) {
    CGL* gl = ElementDevice();
    m_wasCurrent = gl && gl->GetCurrentContext();
  }
  ~CanvasContextForCopy() {
    // m_made is true only after m_view made the context current, so the pointer is valid here and
    // a context that was already current is left alone.
    if (m_made) m_view->MakeContextCurrent(false);
  }
  CanvasContextForCopy(const CanvasContextForCopy&) = delete;
  CanvasContextForCopy& operator=(const CanvasContextForCopy&) = delete;
  void MakeCurrent() {
    // Repeated calls do nothing once a context is current, so each texture load can ask without
    // keeping track.
    if (m_wasCurrent || m_made || !m_view || !m_view->HasContext()) return;
    m_made = m_view->MakeContextCurrent(true);
  }

private:
  ICanvasView* m_view;
  bool m_wasCurrent = false;
  bool m_made = false;
};

}  // namespace

// The first call copies from the character into the prototype; later calls copy from the prototype
// into the character. Values are compared first and generally written only where they differ,
// which spares the setters needless work.
void C3DTemplate::CopyAppearance(CCharacterPrimitive* character) {
  if (!character) return;
  // Both pointers must be chosen before the flag is set on the next statements; setting it earlier
  // would make the first call copy an unfilled prototype over the character.
  CCharacterPrimitive* from = prototypeStored ? prototype.get() : character;
  CCharacterPrimitive* to = prototypeStored ? character : prototype.get();
  prototypeStored = 1;
  CanvasContextForCopy context(CanvasView());
  auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  INodeChannel* channel = GetFrameBuffer();
  // The value calls count parts from 1, GetMaterialLayer from 0, hence m - 1 below.
  for (int32_t m = 1; m <= 3; ++m) {
    int layers = 0;
    for (MaterialProperties* l = from->object.GetMaterialLayer(m - 1, 0); l; l = l->nextLayer) ++layers;
    for (int32_t layer = 0; layer < layers; ++layer) {
      // Writes when the source has the value and the target either lacks it or holds another one.
      // The int and flag versions follow the same rule.
      auto copyDouble = [&](int32_t id) {
        double a = 0, b = 0;
        if (from->GetDoubleValue(id, m, &a, layer) && (!to->GetDoubleValue(id, m, &b, layer) || a != b))
          to->SetDoubleValue(id, m, a, layer);
      };
      auto copyInt = [&](int32_t id) {
        int32_t a = 0, b = 0;
        if (from->GetIntValue(id, m, &a, layer) && (!to->GetIntValue(id, m, &b, layer) || a != b))
          to->SetIntValue(id, m, a, layer);
      };
      auto copyFlag = [&](int32_t id) {
        uint8_t a = 0, b = 0;
        if (from->GetFlagValue(id, m, &a, layer) && (!to->GetFlagValue(id, m, &b, layer) || a != b))
          to->SetFlagValue(id, m, a, layer);
      };
      copyDouble(10);
      copyFlag(12);
      MaterialProperties* source = from->object.GetMaterialLayer(m - 1, layer);
      MaterialProperties* target = to->object.GetMaterialLayer(m - 1, layer);
      const int kind = source ? source->textureType : 0;
      const std::string name = source ? source->textureFileName : std::string();
      // Textures are compared by file name only, and a missing target layer counts as different.
      const bool differs = !target || target->textureFileName != name;
      // Loading a texture needs a current context, so one is made only when a load is really due.
      // Name and kind are recorded only after the load succeeds.
      if (kind == 1 && differs && !name.empty()) {
        context.MakeCurrent();
        if (to->SetTextValue(13, m, name.c_str(), layer)) {
          to->SetTextValue(22, m, name.c_str(), layer);
          to->SetIntValue(14, m, 1, layer);
        }
      } else if (kind == 4 && differs && source) {
        auto* picture = new CDib();
        // An anchor texture is drawn anew from the source's anchors at 512 by 512. If that fails
        // nobody has taken the picture yet, so it is deleted here.
        if (!picture->CreateDibFromAnchor(512, 512, source->anchors, source->anchorCount)) {
          delete picture;
        } else {
          // The target takes the picture (and deletes it) as its layer texture, made in the canvas
          // view's context when the scene has a view to draw in.
          const bool viewed = scene && channel && channel->GetObjectTextureView();
          const bool made = viewed ? scene->SetPictureInViewContext(to, picture, m, layer)
                                   : to->SetObjectValue(32, m, picture, layer);
          if (made) {
            CharacterAnchors anchors{source->anchors, source->anchorCount};
            to->SetObjectValue(33, m, &anchors, layer);
            to->SetTextValue(22, m, name.c_str(), layer);
            to->SetIntValue(14, m, 4, layer);
          }
        }
      } else {
        // Reached when no texture has to be made, including kinds 1 and 4 whose names already
        // agree. The kind is copied, and for kinds 3 and 4 the name as well.
        copyInt(14);
        if (kind == 3 || kind == 4) to->SetTextValue(22, m, name.c_str(), layer);
      }
      for (int32_t id : {4, 5, 16, 17, 20}) copyDouble(id);
      copyFlag(35);
      copyInt(42);
      copyInt(41);
      copyFlag(36);
      for (int32_t id : {23, 7, 8}) copyFlag(id);
      copyInt(9);
    }
  }
  if (from->GetFontData() != to->GetFontData()) to->SetFontPointer(from->GetFontData());
  to->depthSorted = from->depthSorted;
  to->classFlag = from->classFlag;
  to->multisampleMode = from->multisampleMode;
  to->geometryValid = from->geometryValid;
  for (int32_t id : {3, 1, 0, 2, 28}) {
    double a = 0, b = 0;
    // Unlike copyDouble, this needs both sides to have the value: one the target lacks is not
    // added.
    if (from->GetDoubleValue(id, 0, &a, 0) && to->GetDoubleValue(id, 0, &b, 0) && a != b) to->SetDoubleValue(id, 0, a, 0);
  }
}

// ---- attributes ----

template <class F>
bool C3DTemplate::ForAll(F&& set) {
  // The characters' results are dropped; the caller learns only whether the prototype accepted the
  // value.
  for (CCharacterPrimitive* c : Characters()) set(*c);
  return set(*prototype);
}

bool C3DTemplate::SetObjectValue(int32_t id, int32_t part, void* value, int32_t layer) {
  if (id == 32) {
    // Each character takes its own copy of an anchor picture, which it deletes.
    auto* picture = static_cast<CDib*>(value);
    // A null picture is refused before any character is touched.
    if (!picture) return false;
    for (CCharacterPrimitive* c : Characters()) {
      auto* copy = new CDib();
      // An invalid picture or a failed allocation skips this character only; the remaining ones
      // and the prototype still get their turn.
      if (!picture->IsValid() || !copy->Create(picture->Width(), picture->Height())) {
        delete copy;
        continue;
      }
      // Four values per pixel: a 512 by 512 picture copies 1,048,576 of them.
      std::copy(picture->Pixels(), picture->Pixels() + size_t(picture->Width()) * size_t(picture->Height()) * 4,
                copy->Pixels());
      c->SetObjectValue(id, part, copy, layer);
    }
    // The prototype takes the caller's picture itself and so must come last; the copies above
    // still read from it.
    return prototype->SetObjectValue(id, part, picture, layer);
  }
  return ForAll([&](CCharacterPrimitive& c) { return c.SetObjectValue(id, part, value, layer); });
}
bool C3DTemplate::SetFlagValue(int32_t id, int32_t part, uint8_t value, int32_t layer) {
  return ForAll([&](CCharacterPrimitive& c) { return c.SetFlagValue(id, part, value, layer); });
}
bool C3DTemplate::SetTextValue(int32_t id, int32_t part, const char* value, int32_t layer) {
  return ForAll([&](CCharacterPrimitive& c) { return c.SetTextValue(id, part, value, layer); });
}
bool C3DTemplate::SetIntValue(int32_t id, int32_t part, int32_t value, int32_t layer) {
  // A row shift belongs to the template's layout, so it is handled here and does not reach the
  // characters.
  if (id == kRowShiftValue) return NudgeRow(value, kRowNudgeStep);
  return ForAll([&](CCharacterPrimitive& c) { return c.SetIntValue(id, part, value, layer); });
}
bool C3DTemplate::SetDoubleValue(int32_t id, int32_t part, double value, int32_t layer) {
  return ForAll([&](CCharacterPrimitive& c) { return c.SetDoubleValue(id, part, value, layer); });
}
bool C3DTemplate::GetObjectValue(int32_t id, int32_t part, void** out, int32_t layer) {
  return prototype->GetObjectValue(id, part, out, layer);
}
bool C3DTemplate::GetFlagValue(int32_t id, int32_t part, uint8_t* out, int32_t layer) {
  return prototype->GetFlagValue(id, part, out, layer);
}
bool C3DTemplate::GetTextValue(int32_t id, int32_t part, std::string* out, int32_t layer) {
  return prototype->GetTextValue(id, part, out, layer);
}
bool C3DTemplate::GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t layer) {
  // Value 25 is a total over the live characters, without the prototype: counts of 12 and 8 give
  // 20. With no characters the answer is 0 and still counts as success.
  if (id == 25 && out) {
    int32_t sum = 0;
    for (CCharacterPrimitive* c : Characters()) {
      int32_t n = 0;
      if (c->GetIntValue(25, part, &n, layer)) sum += n;
    }
    *out = sum;
    return true;
  }
  return prototype->GetIntValue(id, part, out, layer);
}
bool C3DTemplate::GetDoubleValue(int32_t id, int32_t part, double* out, int32_t layer) {
  if (id == 5 && out) {
    *out = 0.0;
    CPrimitive::GetDoubleValue(5, 0, out);  // the template node's transparency
    return true;
  }
  return prototype->GetDoubleValue(id, part, out, layer);
}

// ---- the record ----

void C3DTemplate::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    const Variant mode{int32_t(animate)};
    // The mode travels as a property, so it must be set before the base class writes its part;
    // loading reads it back after the base part.
    SetProperty(kTemplateAnimateProperty, &mode, -1);
    CPrimitive::Serialize(ar);
    const bool link = !dataSource.empty() || linkSettings != 0 || linkReserved != 0;
    // The higher version is written only when a data source or one of the two link values is set,
    // so a template without them keeps the shorter version 4 record.
    const int32_t version = link ? 5 : 4;
    ar << LONG(version) << BYTE(prototypeStored) << LONG(caretStart[0]) << LONG(caretStart[1]);
    ar.WriteCount(DWORD(codes.size()));
    for (uint32_t c : codes) ar << DWORD(c);
    if (prototypeStored) prototype->Serialize(ar);
    ar << LONG(movie ? 1 : 0);
    if (movie) {
      movie->Serialize(ar);
      ar << LONG(movieStart);
    }
    ar << LONG(justification);
    if (version >= 5) ar << dataSource << tableName << columnName << LONG(recordNumber) << LONG(linkSettings) << LONG(linkReserved);
    return;
  }
  CPrimitive::Serialize(ar);
  int32_t version = ReadLong(ar);
  // A negative version cannot be a record of this type, so loading stops before any further field
  // is read.
  if (version < 0) throw ArchiveException(ArchiveException::badSchema, "3D template record version");
  version = std::min(version, kRecordVersion);  // a newer record reads as the newest known
  BYTE stored = 0;
  ar >> stored;
  prototypeStored = stored;
  caretStart[0] = ReadLong(ar);
  caretStart[1] = ReadLong(ar);
  codes.clear();
  if (version >= 2) {
    const DWORD n = ar.ReadCount(4);
    codes.reserve(n);
    for (DWORD i = 0; i < n; ++i) {
      DWORD c = 0;
      ar >> c;
      codes.push_back(c);
    }
  } else {
    std::string text;
    ar >> text;
    // Old records hold plain text. Each char is sign-extended, so 0xE9 becomes 0xFFFFFFE9; its low
    // byte is unchanged, and that is what the ANSI form of GetTextBstr reads.
    for (char ch : text) codes.push_back(uint32_t(int32_t(int8_t(ch))));
  }
  if (prototypeStored) prototype->Serialize(ar);
  // The version test comes first so that the flag is read only where it was written; reading it
  // from an older record would shift all that follows.
  if (version >= 3 && ReadLong(ar) == 1) {
    movie = ModelElementHost().CreateMovie(this);
    // The record gives no length for the movie, so without a reader there is no way to step over
    // it to the next field.
    if (!movie) throw ArchiveException(ArchiveException::badSchema, "3D template movie without a movie reader");
    movie->Serialize(ar);
    // The movie is opened only after its settings are read, and its start value follows it in the
    // record.
    movie->Open();
    if (node) node->ClearStatic();
    movieStart = ReadLong(ar);
  }
  if (version >= 4) justification = ReadLong(ar);
  if (version >= 5) {
    ar >> dataSource >> tableName >> columnName;
    recordNumber = ReadLong(ar);
    linkSettings = ReadLong(ar);
    linkReserved = ReadLong(ar);
  }
  Variant mode{int32_t(0)};
  // A record without the property loads as animating. With the property, only the value 1 turns
  // animation on.
  animate = GetProperty(kTemplateAnimateProperty, &mode, -1) ? (mode.I4() == 1 ? 1 : 0) : 1;
  // Node ids are not in the record, so each code starts with -1; five codes give five entries,
  // keeping both lists the same length.
  nodeIds.assign(codes.size(), -1);
}

void Register3DTemplateElement() {
  // The creator captures nothing and returns a new heap element, prototype included, on each call.
  RegisterElementCreator(Type3DTemplate, []() -> CPrimitive* { return new C3DTemplate(); });
}

}  // namespace kesto
