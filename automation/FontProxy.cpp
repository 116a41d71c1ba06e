/*
 * Gives scripts a text style as an object with named members, and a second object for one edge of
 * that style. Each member call loads the style from its source, then reads or changes one part of
 * the object's copy; an accepted change is stored back. An object without a source works on its
 * own copy alone. The edge object has no style of its own and goes through the font object it
 * holds a reference on. The result of a check against the installed fonts is kept beside the style
 * and decides which bold and italic changes are accepted.
 */
#include "automation/FontProxy.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/CharacterProxy.h"
#include "document/TimelineDoc.h"
#include "platform/FontFamilies.h"
#include "text2d/DefaultStyle.h"

namespace kesto {

namespace {

// A typed null object, so a script can compare the result with Nothing instead of receiving an
// empty value.
Variant NoObject() { return Variant::Dispatch(nullptr); }

// Null until SetDefaultStyleLines is called; the default constructor and ResetToDefault then pass
// 0 lines to InitDefaultStyle.
DefaultStyleLines g_lines = nullptr;

// On failure `out` keeps its value, so a setter can simply return and leave the style alone.
// References are followed first because a script may pass a variable by reference.
bool ToInt(const Variant& value, int32_t& out) {
  Variant converted;
  if (FAILED(VariantChangeType(converted, FollowReferences(value), 0, VT_I4))) return false;
  out = converted.I4();
  return true;
}

bool ToReal(const Variant& value, double& out) {
  Variant converted;
  if (FAILED(VariantChangeType(converted, FollowReferences(value), 0, VT_R8))) return false;
  out = converted.RealValue();
  return true;
}

// A value that cannot be turned into text becomes an empty string, not an error. In SetName that
// means no change, since CheckFace finds nothing for an empty face; for a texture path it clears
// the field.
std::string TextOf(const Variant& value) {
  const Variant& given = FollowReferences(value);
  if (given.Type() == VT_BSTR) return given.Str();
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, given, 0, VT_BSTR)) ? converted.Str() : std::string();
}

// A name that fills all LF_FACESIZE bytes has no closing zero, hence the bounded length.
std::string FaceOf(const LOGFONTA& font) { return std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)); }

// Members over one field of the style, read and written through the font object.
using Self = CFontProxy;
using Getter = std::function<Variant(Self&)>;
using Putter = std::function<void(Self&, const Variant&)>;

// Builds a member whose getter and putter see a freshly loaded style. Without a putter the member
// is read-only and m.put stays unset.
DispatchMember Prop(const char* name, VARTYPE type, Getter get, Putter put) {
  DispatchMember m;
  m.name = name;
  m.kind = put ? MemberKind::Property : MemberKind::ReadOnly;
  m.type = type;
  m.get = [get](void* self, const DispatchArgs&) {
    auto& f = *static_cast<Self*>(self);
    f.Load();
    return get(f);
  };
  if (put)
    m.put = [put](void* self, const DispatchArgs&, const Variant& value) {
      auto& f = *static_cast<Self*>(self);
      // Store hands the whole font and effect record back to the owner. Changing a stale copy
      // would undo whatever the owner changed in its other fields since the last load.
      f.Load();
      put(f, value);
      // This runs even when the putter left the field alone, as it does for a value that does not
      // convert; the record just loaded then goes back unchanged.
      f.Store();
    };
  return m;
}

// `field` returns a reference to one field of the record, so a single accessor serves both reading
// and writing. The range is not limited here; a member that needs limits, such as EdgeCount, has a
// setter of its own.
template <class Field>
DispatchMember IntField(const char* name, Field field) {
  return Prop(
      name, VT_I4, [field](Self& f) { return Variant(int32_t(field(f))); },
      [field](Self& f, const Variant& v) {
        int32_t i = 0;
        if (ToInt(v, i)) field(f) = i;
      });
}

// The stored flag is always 0 or 1. Automation's True is -1 as an integer, so the putter tests for
// nonzero instead of storing the number.
template <class Field>
DispatchMember BoolField(const char* name, Field field) {
  return Prop(
      name, VT_BOOL, [field](Self& f) { return Variant::Bool(field(f) != 0); },
      [field](Self& f, const Variant& v) {
        int32_t i = 0;
        if (ToInt(v, i)) field(f) = i != 0 ? 1 : 0;
      });
}

template <class Field>
DispatchMember RealField(const char* name, Field field) {
  return Prop(
      name, VT_R8, [field](Self& f) { return Variant(double(field(f))); },
      [field](Self& f, const Variant& v) {
        double d = 0;
        if (ToReal(v, d)) field(f) = d;
      });
}

// Wraps a method of T as a table member. The object arrives as an untyped pointer at each call, so
// a table holds nothing of one object and can serve all of T's instances.
template <class T, class Fn>
DispatchMember Bound(const char* name, MemberKind kind, std::vector<VARTYPE> args, VARTYPE type, Fn fn) {
  DispatchMember m;
  m.name = name;
  m.kind = kind;
  m.args = std::move(args);
  m.type = type;
  m.get = [fn](void* self, const DispatchArgs& a) { return (static_cast<T*>(self)->*fn)(a); };
  return m;
}

// Adds no Load or Store around the calls, unlike Prop: the bound methods do both themselves, which
// lets them return without storing when they refuse a value.
template <class T, class G, class P>
DispatchMember BoundProp(const char* name, VARTYPE type, G get, P put) {
  DispatchMember m = Bound<T>(name, MemberKind::Property, {}, type, get);
  m.put = [put](void* self, const DispatchArgs& a, const Variant& v) { (static_cast<T*>(self)->*put)(a, v); };
  return m;
}

// Copies a texture path into its 255-byte field; a longer path is refused and logged.
bool PutTexturePath(char* field, const std::string& path, const char* what) {
  // The test is `>=` so that at least one zero byte is left to end the text.
  if (path.size() >= size_t(kTexturePathSize)) {
    AutomationLog("Plugin", 7, "%s texture path of %zu bytes refused (at most %d)", what, path.size(), kTexturePathSize - 1);
    return false;
  }
  // Clearing the whole field first ends the new path and removes the tail of a longer old one,
  // which would otherwise remain in the record and count when styles are compared or copied.
  std::memset(field, 0, kTexturePathSize);
  std::memcpy(field, path.data(), path.size());
  return true;
}

std::string PathOf(const char* field) { return std::string(field, strnlen(field, kTexturePathSize)); }

}  // namespace

// ---- the face check ----

FaceStyles CheckFace(const std::string& face) {
  FaceStyles styles;
  if (face.empty()) return styles;
  // Fontconfig is initialised on the first check with a nonempty face, once for the process even
  // when threads race here. A failed start is remembered as well: each later check then answers
  // that nothing was found.
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = FcInit() == FcTrue; });
  if (!ready) return styles;
  // A face the machine lacks has the styles of the family that stands in for it.
  std::string standIn = InstalledFontFamily(face);
  if (strcasecmp(standIn.c_str(), face.c_str()) == 0) standIn.clear();
  // An empty pattern matches every installed font; the object set limits what is listed for each
  // to the three properties read below.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcPattern* font = fonts->fonts[i];
      bool matches = false;
      FcChar8* family = nullptr;
      // A font can carry several family names, for instance one per language, so the index walks
      // them until one matches or the list ends.
      for (int n = 0; !matches && FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
        // The installed name must be a prefix of the wanted face. For the face "Arial Narrow" the
        // family "Arial" matches on its 5 letters, while for the face "Arial" the family "Arial
        // Black" is too long and does not.
        const size_t length = std::strlen(reinterpret_cast<const char*>(family));
        matches = length > 0 && length <= face.size() &&
                  strncasecmp(reinterpret_cast<const char*>(family), face.c_str(), length) == 0;
        if (!matches && !standIn.empty()) matches = strcasecmp(reinterpret_cast<const char*>(family), standIn.c_str()) == 0;
      }
      if (!matches) continue;
      styles.found = true;
      // These values stay in force when a font lists no weight or slant, so it counts as upright
      // and regular.
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      // Fontconfig has its own weight scale, so the value is converted before it is compared with
      // the 600 used for lfWeight elsewhere. Its bold, 200, becomes 700 and is heavy; its
      // demibold, 180, becomes 600 and is not.
      const bool heavy = FcWeightToOpenType(weight) > 600;
      const bool italic = slant != FC_SLANT_ROMAN;
      // The flags add up over all matching fonts, and one font sets at most one of them. An
      // upright regular font sets none, so a face with only that style ends with `found` alone.
      if (italic && !heavy) styles.italic = true;
      if (italic && heavy) styles.boldItalic = true;
      if (!italic && heavy) styles.bold = true;
    }
    // The set owns its patterns and the family strings read from them, so nothing from the loop
    // may be used after this.
    FcFontSetDestroy(fonts);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return styles;
}

// Takes effect for default styles made from now on; styles already made keep their sizes.
void SetDefaultStyleLines(DefaultStyleLines lines) { g_lines = lines; }

// ---- the font object ----

CFontProxy::CFontProxy() {
  InitDefaultStyle(m_font, m_eff, g_lines ? g_lines() : 0);
  RunFaceCheck();
}

CFontProxy::CFontProxy(const LOGFONTA& font, const EFFPAR& eff) : m_font(font), m_eff(eff) { RunFaceCheck(); }

// A failed first read raises nothing here. The owner's absence is reported by the first member
// call, through Load.
CFontProxy::CFontProxy(std::shared_ptr<IFontStyleSource> source) : m_source(std::move(source)) {
  if (m_source) m_source->Read(m_font, m_eff);
  RunFaceCheck();
}

// Must follow a change of face made inside this object, because SetBold and SetItalic judge by
// m_styles and do not look at the installed fonts again.
void CFontProxy::RunFaceCheck() {
  m_checkedFace = FaceOf(m_font);
  m_styles = CheckFace(m_checkedFace);
}

// Does nothing for an object that owns its style, so members can call it without asking which kind
// they serve.
void CFontProxy::Load() {
  if (m_source && !m_source->Read(m_font, m_eff)) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
}

void CFontProxy::Store() {
  if (m_source && !m_source->Write(m_font, m_eff)) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
}

// The reference points into this object's own record, so a later member call or load changes what
// the caller sees through it.
const LOGFONTA& CFontProxy::Font() {
  Load();
  return m_font;
}

const EFFPAR& CFontProxy::Effects() {
  Load();
  return m_eff;
}

// The quiet counterpart of Load, for callers that want an answer and not an error. The outputs are
// written only after a successful read.
bool CFontProxy::StyleOf(LOGFONTA& font, EFFPAR& eff) {
  if (m_source && !m_source->Read(m_font, m_eff)) return false;
  font = m_font;
  eff = m_eff;
  return true;
}

// A null object fails the cast and gives false as well, so callers need no check of their own.
bool FontStyleOfObject(IDispatch* object, LOGFONTA& font, EFFPAR& eff) {
  auto* proxy = dynamic_cast<CFontProxy*>(object);
  return proxy != nullptr && proxy->StyleOf(font, eff);
}

Variant CFontProxy::GetName(const DispatchArgs&) {
  Load();
  return Variant(FaceOf(m_font));
}

// An unknown face, an empty one, or one without room for its closing zero is ignored and the old
// style stays. The face check runs on the new name before anything is changed, and its result is
// kept only once the name is accepted.
void CFontProxy::SetName(const DispatchArgs&, const Variant& value) {
  Load();
  const std::string face = TextOf(value);
  FaceStyles styles = CheckFace(face);
  if (!styles.found || face.size() >= size_t(LF_FACESIZE)) return;
  m_styles = styles;
  m_checkedFace = face;
  // The field is filled with zeros before the copy because IsSame compares the font records byte
  // by byte; leftovers of a longer old name would make two equal styles differ.
  std::memset(m_font.lfFaceName, 0, LF_FACESIZE);
  std::memcpy(m_font.lfFaceName, face.data(), face.size());
  const bool bold = m_font.lfWeight > 600;
  const bool italic = m_font.lfItalic != 0;
  if ((bold && ((italic && !styles.boldItalic) || !styles.bold)) || (italic && !styles.italic)) {
    // Weight and slant drop back together, for example when an italic of normal weight moves to a
    // face that offers no italic.
    m_font.lfWeight = FW_NORMAL;
    m_font.lfItalic = 0;
  }
  Store();
}

Variant CFontProxy::GetItalic(const DispatchArgs&) {
  Load();
  return Variant::Bool(m_font.lfItalic != 0);
}

// A change is accepted only if the face has the resulting combination. Turning italic on for bold
// text needs a bold italic, and turning it off needs an upright bold; upright normal text is
// always allowed. A refused change is ignored without an error.
void CFontProxy::SetItalic(const DispatchArgs&, const Variant& value) {
  Load();
  int32_t v = 0;
  if (!ToInt(value, v)) return;
  const bool bold = m_font.lfWeight > 600;
  const bool allowed = v ? (bold ? m_styles.boldItalic : m_styles.italic) : (bold ? m_styles.bold : true);
  if (!allowed) return;
  m_font.lfItalic = v ? 1 : 0;
  Store();
}

Variant CFontProxy::GetBold(const DispatchArgs&) {
  Load();
  return Variant::Bool(m_font.lfWeight > 600);
}

// Mirrors SetItalic with the roles exchanged: for italic text the bold italic or the normal italic
// must exist, for upright text only the bold.
void CFontProxy::SetBold(const DispatchArgs&, const Variant& value) {
  Load();
  int32_t v = 0;
  if (!ToInt(value, v)) return;
  const bool allowed = m_font.lfItalic ? (v ? m_styles.boldItalic : m_styles.italic) : (v ? m_styles.bold : true);
  if (!allowed) return;
  // Bold is read back as a weight above 600, so FW_BOLD (700) reads as true and FW_NORMAL (400) as
  // false. Any other weight the style had is lost here.
  m_font.lfWeight = v ? FW_BOLD : FW_NORMAL;
  Store();
}

Variant CFontProxy::GetEdgeCount(const DispatchArgs&) {
  Load();
  return Variant(int32_t(m_eff.m_NumEdges));
}

void CFontProxy::SetEdgeCount(const DispatchArgs&, const Variant& value) {
  Load();
  int32_t v = 0;
  // A count outside 0 to 5 is ignored and the style keeps its old one.
  if (!ToInt(value, v) || v < 0 || v > 5) return;
  m_eff.m_NumEdges = v;
  Store();
}

// Indexes start at 0 and must lie below the style's current edge count: with two edges, 0 and 1
// give an object and 2 gives a null one. The edge object takes its own reference on this font
// object, so it can outlive the script's variable for it.
Variant CFontProxy::GetEdge(const DispatchArgs& args) {
  Load();
  int32_t index = -1;
  if (!ToInt(args[0], index) || index < 0 || index >= m_eff.m_NumEdges || index >= kEdgeCount) return NoObject();
  return Variant::AttachDispatch(new CFontEdgeProxy(this, index));
}

Variant CFontProxy::GetColor(const DispatchArgs&) {
  Load();
  return Variant(int32_t(m_eff.m_FaceColor));
}

void CFontProxy::SetColor(const DispatchArgs&, const Variant& value) {
  Load();
  int32_t v = 0;
  if (!ToInt(value, v)) return;
  m_eff.m_FaceColor = COLORREF(v);
  // A plain colour replaces a ramp or texture on the face. Slot 0 of both flag arrays belongs to
  // the face; the edges use the slots from 1 on.
  m_eff.m_HasRamp[0] = 0;
  m_eff.m_HasTexture[0] = 0;
  Store();
}

// The face colour's place in the main frame's colour palette box (its item data from index 0); -1
// when the box does not hold it.
Variant CFontProxy::GetColorIndex(const DispatchArgs&) {
  Load();
  const std::vector<int32_t> items = GetAutomationHost().ColourPaletteItems();
  for (size_t i = 0; i < items.size(); ++i)
    if (COLORREF(items[i]) == m_eff.m_FaceColor) return Variant(int32_t(i));
  return Variant(int32_t(-1));
}

// A 1-based entry of the palette box gives the face colour; an entry outside the box is ignored.
void CFontProxy::SetColorIndex(const DispatchArgs&, const Variant& value) {
  Load();
  int32_t v = 0;
  const std::vector<int32_t> items = GetAutomationHost().ColourPaletteItems();
  // Entry 1 is items[0]. A negative item in the box is ignored like an index out of range, so it
  // never becomes a colour.
  if (!ToInt(value, v) || v < 1 || size_t(v) > items.size() || items[size_t(v - 1)] < 0) return;
  m_eff.m_FaceColor = COLORREF(items[size_t(v - 1)]);
  m_eff.m_HasRamp[0] = 0;
  m_eff.m_HasTexture[0] = 0;
  Store();
}

// Reading this member also changes the style: the measured width becomes its space width and is
// stored with the owner.
Variant CFontProxy::GetDefaultSpaceWidth(const DispatchArgs&) {
  Load();
  const int32_t width = MeasureSpaceWidth(m_font);
  m_eff.m_SpaceWidth = width;
  Store();
  return Variant(width);
}

// The style becomes the application's current style: the properties document's and the active scene
// document's, whose views (the canvas among them) take it with hint 9. The record carries the
// automation marker while it is handed on.
Variant CFontProxy::Update(const DispatchArgs&) {
  Load();
  // The marker is set on a copy, so this object's own record and its owner never see it.
  EFFPAR eff = m_eff;
  eff.m_AutomationMarker = 1;
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  // The last argument is true only when there is no active scene document, so the call differs
  // between the two cases.
  GetAutomationHost().SetStyleDocumentStyle(m_font, eff, document == nullptr);
  if (document != nullptr) {
    document->GetStyleFont() = m_font;
    document->GetStyleEffects() = eff;
    // The views are told while the document's record still has the marker set; clearing it has to
    // wait until this call returns.
    document->NotifyViews(nullptr, kHintStyleFont, &document->GetStyleFont());
    document->GetStyleEffects().m_AutomationMarker = 0;
  }
  eff.m_AutomationMarker = 0;
  // Handed over a second time with the marker cleared, so that the properties document does not
  // keep a marked record.
  GetAutomationHost().SetStyleDocumentStyle(m_font, eff, false);
  return Variant();
}

Variant CFontProxy::GetHasTexture(const DispatchArgs&) {
  Load();
  return Variant::Bool(m_eff.m_HasTexture[0] != 0);
}

void CFontProxy::SetHasTexture(const DispatchArgs&, const Variant& value) {
  Load();
  int32_t v = 0;
  if (!ToInt(value, v)) return;
  m_eff.m_HasTexture[0] = v == 1 ? 1 : 0;
  Store();
}

Variant CFontProxy::GetTexturePath(const DispatchArgs&) {
  Load();
  return Variant(PathOf(m_eff.m_FaceTexture));
}

void CFontProxy::SetTexturePath(const DispatchArgs&, const Variant& value) {
  Load();
  // A path that is too long leaves the old one in place, and nothing is written to the owner.
  if (PutTexturePath(m_eff.m_FaceTexture, TextOf(value), "Face")) Store();
}

Variant CFontProxy::CharacterData(const DispatchArgs& args) {
  Load();
  int32_t code = 0;
  if (!ToInt(args[0], code)) return NoObject();
  IDispatch* character = MakeCharacterInStyle(m_font, m_eff, code);
  return character ? Variant::AttachDispatch(character) : NoObject();
}

// Both styles must match in full: the effect records by their own comparison, the font records
// byte by byte. An argument that is no font object, or whose owner has gone, gives false and
// raises no error; this object's own missing owner does raise one, through Load.
Variant CFontProxy::IsSame(const DispatchArgs& args) {
  Load();
  LOGFONTA font;
  EFFPAR eff;
  if (!FontStyleOfObject(FollowReferences(args[0]).DispatchValue(), font, eff)) return Variant::Bool(false);
  return Variant::Bool(eff == m_eff && std::memcmp(&font, &m_font, sizeof(LOGFONTA)) == 0);
}

Variant CFontProxy::ResetToDefault(const DispatchArgs&) {
  Load();
  InitDefaultStyle(m_font, m_eff, g_lines ? g_lines() : 0);
  // The default style may name another face, so the availability is renewed before the next bold
  // or italic change relies on it.
  RunFaceCheck();
  Store();
  return Variant();
}

Variant CFontProxy::GetHasRamp(const DispatchArgs&) {
  Load();
  return Variant::Bool(m_eff.m_HasRamp[0] != 0);
}

// Built on the first call and shared by all font objects. Plain fields go through the field
// helpers, while members with checks or side effects are bound to a method that loads and stores
// for itself.
const DispatchTable& CFontProxy::Table() const {
  static const DispatchTable table = [] {
    using F = CFontProxy;
    std::vector<DispatchMember> m;
    m.push_back(BoundProp<F>("Name", VT_BSTR, &F::GetName, &F::SetName));                                // 1
    m.push_back(IntField("Height", [](F& f) -> LONG& { return f.FontRecord().lfHeight; }));               // 2
    m.push_back(IntField("Width", [](F& f) -> LONG& { return f.FontRecord().lfWidth; }));                 // 3
    m.push_back(BoundProp<F>("Italic", VT_BOOL, &F::GetItalic, &F::SetItalic));                          // 4
    m.push_back(BoolField("Underline", [](F& f) -> BYTE& { return f.FontRecord().lfUnderline; }));        // 5
    m.push_back(BoundProp<F>("Bold", VT_BOOL, &F::GetBold, &F::SetBold));                                // 6
    m.push_back(BoundProp<F>("EdgeCount", VT_I4, &F::GetEdgeCount, &F::SetEdgeCount));                   // 7
    m.push_back(Bound<F>("Edge", MemberKind::ReadOnlyWithArgument, {VT_I4}, VT_DISPATCH, &F::GetEdge));  // 8
    m.push_back(BoundProp<F>("Color", VT_I4, &F::GetColor, &F::SetColor));                               // 9
    m.push_back(BoundProp<F>("ColorIndex", VT_I4, &F::GetColorIndex, &F::SetColorIndex));                // 10
    m.push_back(RealField("HorizShear", [](F& f) -> double& { return f.EffectRecord().m_HShear; }));      // 11
    m.push_back(RealField("VerticalShear", [](F& f) -> double& { return f.EffectRecord().m_VShear; }));   // 12
    m.push_back(BoolField("HorizontalFlip", [](F& f) -> int32_t& { return f.EffectRecord().m_HFlip; }));  // 13
    m.push_back(BoolField("VerticalFlip", [](F& f) -> int32_t& { return f.EffectRecord().m_VFlip; }));    // 14
    m.push_back(IntField("RotationAngle", [](F& f) -> int32_t& { return f.EffectRecord().m_Rotation; })); // 15
    m.push_back(RealField("AspectRatio", [](F& f) -> double& { return f.EffectRecord().m_Aspect; }));     // 16
    m.push_back(IntField("XYFilter", [](F& f) -> int32_t& { return f.EffectRecord().m_Filter; }));        // 17
    m.push_back(IntField("Transparency", [](F& f) -> int32_t& { return f.EffectRecord().m_Transparency; }));  // 18
    m.push_back(IntField("Blur", [](F& f) -> int32_t& { return f.EffectRecord().m_FaceBlur; }));          // 19
    m.push_back(IntField("Leading", [](F& f) -> int32_t& { return f.EffectRecord().m_Leading; }));        // 20
    m.push_back(IntField("Kerning", [](F& f) -> int32_t& { return f.EffectRecord().m_Kerning; }));        // 21
    m.push_back(IntField("SpaceWidth", [](F& f) -> int32_t& { return f.EffectRecord().m_SpaceWidth; }));  // 22
    m.push_back(Bound<F>("DefaultSpaceWidth", MemberKind::ReadOnly, {}, VT_I4, &F::GetDefaultSpaceWidth));  // 23
    m.push_back(Bound<F>("Update", MemberKind::Method, {}, VT_EMPTY, &F::Update));                       // 24
    m.push_back(BoundProp<F>("HasTexture", VT_BOOL, &F::GetHasTexture, &F::SetHasTexture));              // 25
    m.push_back(BoundProp<F>("TexturePath", VT_BSTR, &F::GetTexturePath, &F::SetTexturePath));           // 26
    m.push_back(Bound<F>("CharacterData", MemberKind::Method, {VT_I4}, VT_DISPATCH, &F::CharacterData)); // 27
    m.push_back(Bound<F>("IsSame", MemberKind::Method, {VT_DISPATCH}, VT_BOOL, &F::IsSame));             // 28
    m.push_back(Bound<F>("ResetToDefault", MemberKind::Method, {}, VT_EMPTY, &F::ResetToDefault));       // 29
    m.push_back(Bound<F>("HasRamp", MemberKind::ReadOnly, {}, VT_BOOL, &F::GetHasRamp));                 // 30
    return DispatchTable(std::move(m));
  }();
  return table;
}

// Lets a script create the object by its class name; it then starts with a default style it owns.
void CFontProxy::RegisterClass() {
  RegisterDispatchClass(kFontObjectProgId, []() -> IDispatch* { return new CFontProxy(); });
}

void CFontProxy::UnregisterClass() { UnregisterDispatchClass(kFontObjectProgId); }

// ---- the font-edge object ----

namespace {

using Edge = CFontEdgeProxy;

// A member over one edge slot: loads the font object's style, and stores it after a put.
template <class Field>
DispatchMember EdgeInt(const char* name, Field field) {
  // The accessor takes the effect record and the edge number and returns a reference, so one
  // lambda in the table serves both directions.
  DispatchMember m;
  m.name = name;
  m.kind = MemberKind::Property;
  m.type = VT_I4;
  m.get = [field](void* self, const DispatchArgs&) {
    auto& e = *static_cast<Edge*>(self);
    e.Font()->Load();
    return Variant(int32_t(field(e.Font()->EffectRecord(), e.Edge())));
  };
  m.put = [field](void* self, const DispatchArgs&, const Variant& value) {
    auto& e = *static_cast<Edge*>(self);
    e.Font()->Load();
    int32_t v = 0;
    // Returning here skips Store, so an unusable value causes no write to the owner.
    if (!ToInt(value, v)) return;
    field(e.Font()->EffectRecord(), e.Edge()) = v;
    e.Font()->Store();
  };
  return m;
}

}  // namespace

// The edge number is clamped so that it stays a valid index into the edge arrays for the object's
// whole life. The font pointer must not be null: its reference is taken here and given back in the
// destructor.
CFontEdgeProxy::CFontEdgeProxy(CFontProxy* font, int32_t edge) : m_font(font), m_edge(std::clamp(edge, 0, kEdgeCount - 1)) {
  m_font->AddRef();
}

CFontEdgeProxy::~CFontEdgeProxy() { m_font->Release(); }

Variant CFontEdgeProxy::GetType(const DispatchArgs&) {
  m_font->Load();
  return Variant(int32_t(m_font->EffectRecord().m_EdgeType[m_edge]));
}

void CFontEdgeProxy::SetType(const DispatchArgs&, const Variant& value) {
  m_font->Load();
  int32_t v = 0;
  // Only the types 0 to 3 are stored; anything else leaves the edge as it was.
  if (!ToInt(value, v) || v < 0 || v > 3) return;
  m_font->EffectRecord().m_EdgeType[m_edge] = v;
  m_font->Store();
}

Variant CFontEdgeProxy::GetColor(const DispatchArgs&) {
  m_font->Load();
  return Variant(int32_t(m_font->EffectRecord().m_EdgeColor[m_edge]));
}

void CFontEdgeProxy::SetColor(const DispatchArgs&, const Variant& value) {
  m_font->Load();
  int32_t v = 0;
  if (!ToInt(value, v)) return;
  EFFPAR& eff = m_font->EffectRecord();
  eff.m_EdgeColor[m_edge] = COLORREF(v);
  // The ramp and texture flags keep the face in slot 0, so an edge uses its number plus one: edge
  // 2 has its colour in slot 2 but these flags in slot 3. As with the face, a plain colour
  // switches both off.
  eff.m_HasRamp[m_edge + 1] = 0;
  eff.m_HasTexture[m_edge + 1] = 0;
  m_font->Store();
}

Variant CFontEdgeProxy::GetHasTexture(const DispatchArgs&) {
  m_font->Load();
  return Variant::Bool(m_font->EffectRecord().m_HasTexture[m_edge + 1] != 0);
}

void CFontEdgeProxy::SetHasTexture(const DispatchArgs&, const Variant& value) {
  m_font->Load();
  int32_t v = 0;
  if (!ToInt(value, v)) return;
  m_font->EffectRecord().m_HasTexture[m_edge + 1] = v == 1 ? 1 : 0;
  m_font->Store();
}

Variant CFontEdgeProxy::GetTexturePath(const DispatchArgs&) {
  m_font->Load();
  return Variant(PathOf(m_font->EffectRecord().m_EdgeTexture[m_edge]));
}

void CFontEdgeProxy::SetTexturePath(const DispatchArgs&, const Variant& value) {
  m_font->Load();
  if (PutTexturePath(m_font->EffectRecord().m_EdgeTexture[m_edge], TextOf(value), "Edge")) m_font->Store();
}

Variant CFontEdgeProxy::GetHasRamp(const DispatchArgs&) {
  m_font->Load();
  return Variant::Bool(m_font->EffectRecord().m_HasRamp[m_edge + 1] != 0);
}

// One table for all edge objects; the edge number comes from the object at each call and is not
// part of the table.
const DispatchTable& CFontEdgeProxy::Table() const {
  static const DispatchTable table = [] {
    using E = CFontEdgeProxy;
    std::vector<DispatchMember> m;
    m.push_back(EdgeInt("EdgeSize", [](EFFPAR& p, int e) -> int32_t& { return p.m_EdgeSize[e]; }));       // 1
    m.push_back(EdgeInt("RotationAngle", [](EFFPAR& p, int e) -> int32_t& { return p.m_EdgeAngle[e]; })); // 2
    m.push_back(EdgeInt("Blur", [](EFFPAR& p, int e) -> int32_t& { return p.m_EdgeFilter[e]; }));         // 3
    m.push_back(BoundProp<E>("Type", VT_I4, &E::GetType, &E::SetType));                                   // 4
    m.push_back(BoundProp<E>("Color", VT_I4, &E::GetColor, &E::SetColor));                                // 5
    m.push_back(EdgeInt("Transparency", [](EFFPAR& p, int e) -> int32_t& { return p.m_EdgeTransparency[e]; }));  // 6
    m.push_back(EdgeInt("Softness", [](EFFPAR& p, int e) -> int32_t& { return p.m_EdgeSoftness[e]; }));   // 7
    m.push_back(BoundProp<E>("HasTexture", VT_BOOL, &E::GetHasTexture, &E::SetHasTexture));               // 8
    m.push_back(BoundProp<E>("TexturePath", VT_BSTR, &E::GetTexturePath, &E::SetTexturePath));            // 9
    m.push_back(Bound<E>("HasRamp", MemberKind::ReadOnly, {}, VT_BOOL, &E::GetHasRamp));                  // 10
    return DispatchTable(std::move(m));
  }();
  return table;
}

}  // namespace kesto
