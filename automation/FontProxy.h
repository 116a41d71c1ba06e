#pragma once
// The font object: a text style (the LOGFONTA with its EFFPAR effect record) as scripts read and
// change it, and the font-edge object that shows one edge of it.
//
// A font object either owns its style (a copy made for one character, or one made by class name) or
// works on the style of another owner: a text window, a template region, a row of free-form text. It
// never keeps a bare pointer into another owner's records: it holds a style source, which reads the
// owner's style at each member and writes a change back at once. A source whose owner has gone
// answers false, and the member then raises "Invalid Item".

#include <cstdint>
#include <memory>
#include <string>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/Dispatch.h"
#include "platform/WinTypes.h"

namespace kesto {

constexpr const char* kFontObjectProgId = "Kesto.FontProxy";

// Where a font object's style lives when the object does not own it.
class IFontStyleSource {
public:
  virtual ~IFontStyleSource() = default;
  // The owner's style now; false once the owner has gone.
  virtual bool Read(LOGFONTA& font, EFFPAR& eff) = 0;
  // Gives the owner the changed style; false once the owner has gone.
  virtual bool Write(const LOGFONTA& font, const EFFPAR& eff) = 0;
};

// The styles a face offers, as fontconfig lists them.
struct FaceStyles {
  bool found = false;
  bool italic = false;      // italic of normal weight
  bool bold = false;        // upright bold
  bool boldItalic = false;  // italic above weight 600
};
// Lists the installed fonts of the face: found when an installed family name is a prefix of `face`
// (letters compared without case).
FaceStyles CheckFace(const std::string& face);

// The default style of the application: the canvas's line count decides the sizes.
using DefaultStyleLines = int32_t (*)();
void SetDefaultStyleLines(DefaultStyleLines lines);

class CFontProxy : public DispatchObject {
public:
  // The class's dynamic creation: an owned default style.
  CFontProxy();
  // An owned copy of a style.
  CFontProxy(const LOGFONTA& font, const EFFPAR& eff);
  // Another owner's style, reached through the source.
  explicit CFontProxy(std::shared_ptr<IFontStyleSource> source);

  bool Owned() const { return m_source == nullptr; }
  // The style now (another owner's style read afresh); raises "Invalid Item" once its owner has gone.
  const LOGFONTA& Font();
  const EFFPAR& Effects();
  // The object's style when it can be read; false once its owner has gone (no error raised).
  bool StyleOf(LOGFONTA& font, EFFPAR& eff);

  // Reads the owner's style into the object; raises "Invalid Item" once the owner has gone.
  void Load();
  // Writes the object's style back to its owner; raises "Invalid Item" once the owner has gone.
  void Store();
  LOGFONTA& FontRecord() { return m_font; }
  EFFPAR& EffectRecord() { return m_eff; }

  Variant GetName(const DispatchArgs& args);
  void SetName(const DispatchArgs& args, const Variant& value);
  Variant GetItalic(const DispatchArgs& args);
  void SetItalic(const DispatchArgs& args, const Variant& value);
  Variant GetBold(const DispatchArgs& args);
  void SetBold(const DispatchArgs& args, const Variant& value);
  Variant GetEdgeCount(const DispatchArgs& args);
  void SetEdgeCount(const DispatchArgs& args, const Variant& value);
  Variant GetEdge(const DispatchArgs& args);
  Variant GetColor(const DispatchArgs& args);
  void SetColor(const DispatchArgs& args, const Variant& value);
  Variant GetColorIndex(const DispatchArgs& args);
  void SetColorIndex(const DispatchArgs& args, const Variant& value);
  Variant GetDefaultSpaceWidth(const DispatchArgs& args);
  Variant Update(const DispatchArgs& args);
  Variant GetHasTexture(const DispatchArgs& args);
  void SetHasTexture(const DispatchArgs& args, const Variant& value);
  Variant GetTexturePath(const DispatchArgs& args);
  void SetTexturePath(const DispatchArgs& args, const Variant& value);
  Variant CharacterData(const DispatchArgs& args);
  Variant IsSame(const DispatchArgs& args);
  Variant ResetToDefault(const DispatchArgs& args);
  Variant GetHasRamp(const DispatchArgs& args);

  // The availability the last face check found.
  const FaceStyles& Styles() const { return m_styles; }

  static void RegisterClass();
  static void UnregisterClass();

protected:
  const DispatchTable& Table() const override;

private:
  void RunFaceCheck();

  LOGFONTA m_font{};
  EFFPAR m_eff;
  std::shared_ptr<IFontStyleSource> m_source;
  FaceStyles m_styles;
  std::string m_checkedFace;
};

// A font object's style taken from a dispatch argument: false when it is no font object or its
// owner has gone.
bool FontStyleOfObject(IDispatch* object, LOGFONTA& font, EFFPAR& eff);

// One edge (0 to 5) of a font object's style; changes go through the font object to its owner.
class CFontEdgeProxy : public DispatchObject {
public:
  CFontEdgeProxy(CFontProxy* font, int32_t edge);  // takes a reference on the font object

  Variant GetTexturePath(const DispatchArgs& args);
  void SetTexturePath(const DispatchArgs& args, const Variant& value);
  Variant GetHasTexture(const DispatchArgs& args);
  void SetHasTexture(const DispatchArgs& args, const Variant& value);
  Variant GetHasRamp(const DispatchArgs& args);
  Variant GetColor(const DispatchArgs& args);
  void SetColor(const DispatchArgs& args, const Variant& value);
  Variant GetType(const DispatchArgs& args);
  void SetType(const DispatchArgs& args, const Variant& value);

  int32_t Edge() const { return m_edge; }
  CFontProxy* Font() const { return m_font; }

protected:
  ~CFontEdgeProxy() override;
  const DispatchTable& Table() const override;

private:
  CFontProxy* m_font;
  int32_t m_edge;
};

}  // namespace kesto
