#pragma once
// The 2D character element (type id 17): one glyph, embedded image or nested text block lifted out of a
// text window so that its own node's key frames can move, fade and scale it. It owns no text: the
// engine element and the window (through I2DCharWindow) give its glyph, place and style. Glyphs and
// images draw from the window's textures; a nested block is composed once into a picture of its own.

#include <cstdint>
#include <memory>
#include <string>

#include "elements/2DCharWindow.h"
#include "outside/velmar2dcg/TextureDIB.h"
#include "scene/Primitive.h"

class CGL;
class CMyElementObj;

namespace kesto {

class Archive;

class C2DCharPrimitive : public CPrimitive {
public:
  static constexpr int32_t kRecordVersion = 3;
  static constexpr int32_t kDibHeaderBytes = 40;
  static constexpr int32_t kMaxPictureSide = 4096;

  C2DCharPrimitive();  // the factory's element
  C2DCharPrimitive(CMyElementObj* element, I2DCharWindow* window);
  ~C2DCharPrimitive() override;

  // ---- element operations ----
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  void SetFrameValues(const FrameValues* values) override;
  void GetExtent(double* width, double* height) override;
  void Serialize(Archive& ar) override;
  void RestoreResources();
  void ReleaseResources() override;
  bool SetDefaultKeys();
  bool SetObjectValue(int32_t, int32_t, void*) override { return false; }
  bool SetIntValue(int32_t, int32_t, int32_t) override { return false; }
  bool GetIntValue(int32_t, int32_t, int32_t*) override { return false; }
  bool SetDoubleValue(int32_t, int32_t, double) override { return false; }
  bool GetTextValue(int32_t id, int32_t part, std::string* out) override;
  void SetupMaterial(int32_t flags, const FrameValues* values);
  std::string GetDetailText() const;
  int32_t GetPartCount() const override { return 1; }
  void ApplyFrameTransform(const FrameValues* values, int32_t frame, int32_t field);
  double GetGlyphWidth(bool output) const;
  double GetGlyphHeight(bool output) const;

  // ---- binding and layout ----
  void SetEngineElement(CMyElementObj* element);
  CMyElementObj* GetEngineElement() const { return m_pElement; }
  I2DCharWindow* GetWindow() const { return m_pWindow; }
  bool GetStyle(LOGFONTA& font, EFFPAR& eff) const;
  bool Place(double x0, double y0, double x1, double y1);
  bool PlaceGlyph();
  bool BuildBlockTexture();
  void SetGlyphViewport(CGL* device, bool forOutput);

  // The picture size of a block box: per side the texture size up to 2048, 4096 beyond it; false for a
  // side of 4096 or more.
  static bool BlockPictureSize(double boxWidth, double boxHeight, int32_t& width, int32_t& height);

  // ---- state ----
  CTextureDIB* GetBlockPicture() const { return m_pPicture.get(); }
  void SetBlockPicture(std::unique_ptr<CTextureDIB> picture) { m_pPicture = std::move(picture); }
  float m_CanvasSize[2] = {0, 0};
  float m_CanvasPos[2] = {0, 0};
  float m_OutputSize[2] = {0, 0};
  float m_OutputPos[2] = {0, 0};
  double m_RowScale = 1.0;
  double m_TextureScale = 1.0;
  int32_t m_bCentreOnRow = 1;
  uint8_t m_bDefaultKeysPending = 1;
  int32_t m_nCachedFontId = 0;
  int32_t m_nCachedX = 0;
  int32_t m_nCachedY = 0;

private:
  int32_t ElementKind() const;
  void CacheGlyphPlace();
  bool SetBaseDefaultKeys();
  void KeyCentre(double width, double height, double posY);
  bool ComposeBlock(const BlockLayout& layout, int32_t pictureWidth, int32_t pictureHeight);
  void DrawQuad(CGL* gl);
  void WritePicture(Archive& ar) const;
  void ReadPicture(Archive& ar);

  CMyElementObj* m_pElement = nullptr;
  // The glyph stays alive while this element can draw it, even after its text deletes it.
  std::shared_ptr<CMyElementObj> m_keepElement;
  I2DCharWindow* m_pWindow = nullptr;   // not owned
  std::unique_ptr<CTextureDIB> m_pPicture;
  bool m_bPictureOnBoard = false;  // uploaded for the board's kind of device
  bool m_bPictureOnHost = false;
};

// Registers the 2D character element with the element factory (type id 17).
void Register2DCharElement();

}  // namespace kesto
