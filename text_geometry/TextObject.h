#pragma once
// A mesh that stands for text in a font: the settings the extruded geometry is built from (font,
// corners, curve smoothness, scale) and the layout settings the caller applies. The text is the name.
// Setters that change the geometry raise the geometry-invalid flag; the owner rebuilds and clears it.

#include <cstdint>

#include "text_geometry/ExtrusionData.h"
#include "text_geometry/FontData.h"
#include "text_geometry/MeshObject.h"
#include "text_geometry/Vector.h"

class CTextObject : public CMeshObject {
public:
  static constexpr UINT kSchema = 1;

  enum CornerLocation { FrontFaceOnly = 0, BackFaceOnly = 1, BothFaces = 2 };
  enum CornerStyle { SquareCorners = 0, BevelCorners = 1, OuterRoundCorners = 2, InnerRoundCorners = 3,
                     StepDownCorners = 4, StepUpCorners = 5 };
  enum Justification { LeftJustify = 0, CenterJustify = 1, RightJustify = 2 };
  enum TextFlags : uint32_t {
    AdjustSpacingForCorners = 0x1,
    ScaleCorners = 0x2,
    UnicodeFlag = 0x4,
    GeometryInvalid = 0x10000000,
  };

  CTextObject();
  // The mesh copy and the settings; the scale stays the default.
  CTextObject(const CTextObject& other);
  CTextObject& operator=(const CTextObject& other);
  ~CTextObject() override = default;

  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CTextObject; }

  // Record (schema 1): the mesh record (its arrays exactly when meshes are saved), the corner and
  // curve settings, the font record, and the layout settings. A font must be set before writing.
  // The reader makes a new font for the object; the caller owns it, as any font the object uses.
  void Serialize(kesto::Archive& ar) override;
  void DeserializeVersion1(kesto::Archive& ar);

  // Whether archives carry built meshes, for every text object. Once set it stays set.
  static void SetSaveMeshes();
  static int ShouldSaveMeshes();

  int IsFrontFaceOnly() const { return m_cornerLocation == FrontFaceOnly; }
  int IsBackFaceOnly() const { return m_cornerLocation == BackFaceOnly; }
  int IsBothFaces() const { return m_cornerLocation == BothFaces; }
  int ShouldSquareCorners() const { return m_cornerStyle == SquareCorners; }
  int ShouldBevelCorners() const { return m_cornerStyle == BevelCorners; }
  int ShouldOuterRoundCorners() const { return m_cornerStyle == OuterRoundCorners; }
  int ShouldInnerRoundCorners() const { return m_cornerStyle == InnerRoundCorners; }
  int ShouldStepDownCorners() const { return m_cornerStyle == StepDownCorners; }
  int ShouldStepUpCorners() const { return m_cornerStyle == StepUpCorners; }
  int ShouldLeftJustify() const { return m_justification == LeftJustify; }
  int ShouldCenterJustify() const { return m_justification == CenterJustify; }
  int ShouldRightJustify() const { return m_justification == RightJustify; }
  int ShouldAdjustSpacingForCorners() const { return (m_textFlags & AdjustSpacingForCorners) ? 1 : 0; }
  int ShouldScaleCorners() const { return (m_textFlags & ScaleCorners) ? 1 : 0; }
  int IsGeometryInvalid() const { return (m_textFlags & GeometryInvalid) ? 1 : 0; }

  float GetCornerDepth() const { return m_cornerDepth; }
  int GetCornerLocation() const { return m_cornerLocation; }
  int GetCornerStyle() const { return m_cornerStyle; }
  // Steps each curve of a glyph is cut into, at most this many.
  static constexpr unsigned kMaxCurveSmoothness = 32;
  unsigned GetCurveSmoothness() const { return m_curveSmoothness; }
  CFontData* GetFontData() const { return m_fontData; }
  float GetInterCharacterSpacing() const { return m_interCharacterSpacing; }
  float GetInterLineSpacing() const { return m_interLineSpacing; }
  int GetJustification() const { return m_justification; }
  float GetMaximumCornerDepth() const { return m_maximumCornerDepth; }
  CVector GetScale() const { return m_scale; }
  uint32_t GetTextFlags() const { return m_textFlags; }
  bool IsUnicode() const { return m_unicode; }

  // These raise the geometry-invalid flag when the value changes.
  void SetCornerDepth(float depth);
  void SetCornerLocation(int location);
  void SetCornerStyle(int style);
  void SetCurveSmoothness(unsigned smoothness);
  void SetFontData(CFontData* font);
  virtual void SetScale(const CVector& scale);
  using CNamedObject::SetName;  // the one-argument form sets the name alone
  virtual void SetName(const std::string& name, bool unicode);
  void SetAdjustSpacingForCorners() { ChangeTextFlag(AdjustSpacingForCorners, true); }
  void ClearAdjustSpacingForCorners() { ChangeTextFlag(AdjustSpacingForCorners, false); }
  void SetScaleCorners() { ChangeTextFlag(ScaleCorners, true); }
  void ClearScaleCorners() { ChangeTextFlag(ScaleCorners, false); }

  // These leave the geometry alone. The font stays with its owner.
  void SetFontDataPtr(CFontData* font) { m_fontData = font; }
  void SetInterCharacterSpacing(float spacing) { m_interCharacterSpacing = spacing; }
  void SetInterLineSpacing(float spacing) { m_interLineSpacing = spacing; }
  void SetJustification(int justification) { m_justification = justification; }
  void SetGeometryInvalid() { m_textFlags |= GeometryInvalid; }
  void ClearGeometryInvalid() { m_textFlags &= ~uint32_t(GeometryInvalid); }
  void SetTransparency() {}
  int ScaleToFitOldDimensions() { return 1; }

  // Half of the smallest scale component.
  int CalculateMaximumCornerDepth();
  // 0 for square corners; else the corner depth, limited by the depth (halved with corners on both faces).
  float GetAllowableCornerDepth() const;
  // The construction parameters: the scale in single precision, the allowable corner depth, the
  // scale-corners flag, and the heights worked out from them.
  ExtrusionData GetExtrusionData() const;
  // True for a name of nothing but carriage returns, line feeds and spaces.
  bool IsNameEmpty() const;

  // The settings, not the scale.
  void Copy(const CTextObject& other);

protected:
  void ChangeTextFlag(uint32_t bit, bool on);

  float m_cornerDepth = 0.03f;
  int m_cornerLocation = BothFaces;
  int m_cornerStyle = BevelCorners;
  unsigned m_curveSmoothness = 3;
  CFontData* m_fontData = nullptr;
  float m_interCharacterSpacing = 0;
  float m_interLineSpacing = 0;
  int m_justification = CenterJustify;
  float m_maximumCornerDepth = 0;
  uint32_t m_textFlags = GeometryInvalid;
  bool m_unicode = false;
  CVector m_scale{0.5, 0.5, 0};
};
