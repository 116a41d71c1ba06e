#pragma once
// The 2D image element (type id 4): a flat textured rectangle showing one picture. It also serves as the
// scene background, as the background of text windows and template regions, and as an image embedded in
// text. File pictures live in the texture pool, shared by name; pictures of its own (pasted, handed over,
// stored in a message) are handed to the pool under a unique name when it takes them, otherwise the
// element uploads and owns their texture.
//
// Threads: edited on the user-interface thread and drawn on the thread that renders its channel; the scene
// graph's render lock and the node's lock keep the two apart. Every texture and display-list step runs with
// a context current; where none is, the canvas view's is made current for the step.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elements/TextImage.h"
#include "platform/Variant.h"
#include "gl_resources/textures/TextureManager.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

class CDib;
class CGL;
class CPixelFrame;

namespace kesto {

class ArchiveStream;
class C2DObjectEffect;
class CDDSTexture;

constexpr UINT CF_DIB = 8;

// The quad handed to the 2D character element.
struct DisplayExtent {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};

// One pass of the level-of-detail blend: the level offset, its alpha and the LOD bias and level it sets.
struct LodPass {
  int32_t levelOffset = 0;
  double alpha = 1.0;
  double lodBias = 0.0;
  int32_t level = 0;  // base and max level; -1 for the single pass (base 0, max 1000)
};
// The passes for a LOD bias b (LODBias x 0.01), whether minification uses mipmaps, the opacity a' and the
// scene's blend mode.
std::vector<LodPass> ComputeLodPasses(double bias, bool mipmaps, double opacity, bool altBlend);

// Moves to the element's position and on to its centre (taken relative to the position when the element
// says so); writes the centre moved to, which the caller moves back from after scaling and turning.
// Whether there was a centre to move to.
bool TranslateToCentre(CGL* gl, const FrameValues& f, bool centreRelative, double centre[3]);

class C2DObjectPrimitive : public CPrimitive, public C2DTextImage {
public:
  static constexpr int32_t kRecordVersion = 22;
  // Kesto's own builds wrote version 23 for a time: version 22 with the two update switches after the
  // colour. Their message files still read; nothing writes it any more.
  static constexpr int32_t kEarlierKestoVersion = 23;
  static constexpr int32_t kStreamVersion = 6;

  C2DObjectPrimitive();
  ~C2DObjectPrimitive() override;

  // ---- loading (a picture replaces the previous one) ----
  bool OpenImage(const std::string& path, bool updateSize);
  bool LoadImage(const std::string& path, bool updateSize, bool releaseOwnPixels = false, uint8_t option = 0,
                 int32_t poolFlags = 0);
  bool PasteFromClipboard();
  bool SetImageFromDib(const std::vector<uint8_t>& packedDib);
  bool SetImagePixels(const uint32_t* pixels, int32_t width, int32_t height, bool updateSize);
  // Throws std::runtime_error("Tavisk error: CreateDibFromPixels") when no picture can be built.
  void SetImageFromServerPixels(const uint32_t* pixels, int32_t width, int32_t height);
  // Id 13 with an engine picture: the element takes it over (and frees it).
  bool SetObjectValue(int32_t id, int32_t part, void* value) override;
  void CopyFrom(const C2DObjectPrimitive& other);
  // Re-reads the pooled file under both channel orders; a borrowed picture takes its new size.
  bool RefreshTexture();
  bool HandImageToPool(bool rectangle);

  // The size a series of loads takes as every picture's drawing size (a flipbook hands on its first
  // picture's size before it reads the rest), so the series shows at one size whatever each file holds;
  // 0 x 0 (the default) lets each load take its own picture's size. Kept per thread: a series loads on
  // one thread, and the outputs' copies of a scene read theirs at the same time.
  static void SetExpectedImageSize(int32_t width, int32_t height);
  static void ClearExpectedImageSize() { SetExpectedImageSize(0, 0); }
  static bool GetExpectedImageSize(int32_t& width, int32_t& height);

  // ---- textures ----
  bool FetchTexture(const std::string* name, int32_t flags);
  bool BuildPixelFrame(const CDib& picture, int32_t width, int32_t height, int32_t textureWidth,
                       int32_t textureHeight, double* scaleX, double* scaleY, int32_t rowPadding, bool opaque);
  static void FitTextureSize(int32_t& outWidth, int32_t& outHeight, float& width, float& height, bool exact);
  void SetTextureScale(int32_t sourceW, int32_t sourceH, int32_t heldW, int32_t heldH, int32_t texW, int32_t texH);
  bool PrepareTexture(bool alreadyBound);
  bool UploadOwnTexture(bool alreadyBound);
  bool CreateOwnTexture();
  void ComputeOutputScale();

  // ---- alpha border ----
  bool SyncAlphaBorderState(bool onlyWhenShared);
  bool ApplyAlphaBorder(bool flip, bool onlySole);
  bool ShareAlphaBorder(bool reportSize);
  void UpdateMaskUse(bool toggled);
  void ToggleAlphaBorder();

  // ---- settings and queries ----
  void GetExtent(double* width, double* height) override;  // image width and height
  double GetDisplayWidth(bool second = false);
  double GetDisplayHeight(bool second = false) const;
  double GetPixelAspect();
  void SetPixelAspect(double aspect);
  double GetAlphaTrim();
  std::string GetPathProperty();
  int32_t ImageFileExists();
  void SetCompressImageData(bool on) { compressImageData = on; }
  C2DObjectEffect* AttachImageEffect(C2DObjectEffect* effect);
  // An effect the element draws but does not own (a panel keeps it): the element lets go of it rather
  // than deleting it. An effect the element owned before is deleted.
  void LendImageEffect(C2DObjectEffect* effect);
  bool IsImageEffectLent() const { return effectLent; }
  void DetachImageEffect() {
    imageEffect = nullptr;
    effectLent = false;
  }
  C2DObjectEffect* GetEffect() const { return imageEffect; }
  IImageEffect* GetImageEffect() override;
  int32_t GetMemoryEstimate() const;
  bool DiffersFrom(const C2DObjectPrimitive& other);
  bool IsFlipped();  // the vertical flip rule
  void GetDisplayExtent(DisplayExtent& out);
  int32_t GetBackgroundKind() const { return 4; }

  // ---- attributes ----
  bool SetIntValue(int32_t id, int32_t part, int32_t value) override;
  bool GetIntValue(int32_t id, int32_t part, int32_t* out) override;
  bool SetDoubleValue(int32_t id, int32_t part, double value) override;
  bool GetDoubleValue(int32_t id, int32_t part, double* out) override;
  bool GetTextValue(int32_t id, int32_t part, std::string* out) override;

  // ---- element life ----
  void RestoreResources();
  void ReleaseResources() override { ReleaseResources(true, true); }
  void ReleaseResources(bool freePixels, bool deleteGL);
  bool HasImageData() const;
  void ReleaseTextures();
  void CollectFileNames(std::vector<std::string>* names) override;  // the pool names to embed
  bool RefreshTextures();
  void RefreshSourcePath();
  void CopyImageToClipboard();
  void SetAlphaTest(bool on);
  void SetSoftMask(bool on);
  void SetMaskInvert(bool on);
  void ToggleMask();
  bool ToggleMaskLevel(int32_t level) override;
  void SetBoardDirty(bool on);
  void SetHostDirty(bool on);
  bool IsBoardDirty() const { return boardNeedsRefresh; }
  bool IsHostDirty() const { return hostNeedsRefresh; }
  void SetBoardRefresh(bool v) override { SetBoardDirty(v); }
  void SetHostRefresh(bool v) override { SetHostDirty(v); }
  void ResetViewports();

  // ---- drawing ----
  void SetFrameValues(const FrameValues* values) override;
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  void DrawAt(const FrameValues* values, int32_t frame, int32_t field);
  bool DrawFromBuffer(const FrameValues* values, int32_t frame, int32_t field);
  bool ValidateForContext();
  // The scene's background asks for its picture once the scene's embedded images are in the pool.
  bool UpdateTextureForDevice() override { return ValidateForContext(); }
  void ApplyFrameTransform(const FrameValues* values, int32_t frame, int32_t field);
  // The texture target the element's picture is bound to (2D or rectangle).
  GLenum TextureTarget() const;
  bool DrawQuad(bool board, bool compile, const FrameValues* values);
  void DrawInRect(const FrameValues* values, int left, int top, int right, int bottom, int refW, int refH);
  void DrawInRect(int left, int top, int width, int height, int refW, int refH);
  void DrawRect(double x, double y, double w, double h, int refW, int refH);
  void BeginTexturedDraw(bool begin, float alpha);
  void SetupMaterial(int32_t flags, const FrameValues* values);
  bool PrepareLighting(bool on);
  void BeginMaskPass(bool begin);
  bool HitTest(int32_t frame, int32_t field, double* x, double* y, double* z, const double* projection,
               const int32_t* viewport);
  // Draws the picture scaled to a client area into the context current on this thread (the dialogs make
  // the context for their window).
  void PaintPreview(int32_t width, int32_t height, bool keepRows, uint32_t clearColour = 0xF0F0F0);

  // ---- C2DTextImage ----
  void DrawImage(CPrimitive* owner, const FrameValues* values, int left, int top, int right, int bottom,
                 int referenceWidth, int referenceHeight) override;
  void SetDrawMode(int mode) override { drawMode = mode; }
  bool CopyImage(C2DTextImage* other) override;

  // ---- records ----
  void Serialize(Archive& ar) override;
  void SerializeToStream(ArchiveStream& stream, bool reading);
  bool TakeDecompressedPixels(CDDSTexture* picture);

  // ---- state ----
  std::string imagePath;
  uint8_t finalName = 1;
  int32_t bytesPerPixel = 3;
  int32_t imageWidth = 0, imageHeight = 0;
  int32_t sourceWidth = 0, sourceHeight = 0;
  std::unique_ptr<TexPixels> ownBlock;  // the element's own pixels
  TexPixels* block = nullptr;           // the pixels in use: ownBlock, or the pool's copy
  std::unique_ptr<TexPixels> scaledCopy;
  uint32_t textureInUse = 0;
  const std::atomic<uint32_t>* poolTextureId = nullptr;  // the pooled name, followed across re-uploads
  uint32_t ownHostTexture = 0, ownBoardTexture = 0;
  double extentS = 1.0, extentT = 1.0;
  double displayWidth = 1.0, displayHeight = 1.0;
  double secondWidth = 0.0, secondHeight = 0.0;
  double scaleX = 1.0, scaleY = 1.0;
  int32_t drawMode = -1;
  uint8_t legacyLayout = 0;
  uint8_t rectangleTexture = 0;
  uint8_t nonPowerOfTwo = 0;
  uint8_t poolSwitchA = 1, poolSwitchB = 1;
  int32_t flip = 0;
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  uint8_t colourAnimated = 0;
  uint8_t compressImageData = 0;
  int32_t alphaBorderOn = 0;
  uint8_t alphaBorderOff = 1;
  std::unique_ptr<CPixelFrame> alphaFrame;
  uint8_t alphaPending = 1;
  uint8_t embedImageData = 1;
  C2DObjectEffect* imageEffect = nullptr;  // owned unless lent
  bool effectLent = false;
  std::string dbDataSource, dbTable, dbField;
  int32_t dbRecordNumber = 1, dbSettings = 0;
  uint8_t storedSwitch = 0;
  int32_t storedWord = 0;
  int32_t boardViewport[4] = {0, 0, 0, 0}, hostViewport[4] = {0, 0, 0, 0};
  SceneRaster storedRaster{0, 0, 1, 1};
  int32_t fileExists = -1;
  std::unique_ptr<CDDSTexture> compressedPicture;
  std::vector<uint8_t> previewBuffer;
  uint8_t loadOption = 0;
  // Mask state of the element (the base keeps the stencil bits).
  // Mask Object is the base element's flagG, which the scene renderer reads.
  uint8_t alphaTest = 0, softMask = 0, maskInvert = 0;
  uint8_t materialSwitch = 0;
  float lodBias = 0.0f;
  float depthOffset = 0.0f;
  int32_t maskCounter = 0;

private:
  // The element's effect goes: deleted when owned, let go of when lent.
  void DropImageEffect();
  int32_t PoolFlags() const { return finalName ? TEX_RGBA : 0; }
  std::string PoolKey() const;
  TextureDroplet* FindOwnDroplet() const;
  void SetPixelBlock(std::unique_ptr<TexPixels> pixels);
  // Image size and texture scale from the pool's entry of the picture the element borrows.
  void TakePoolSizes(const TexInfo& info);
  void AfterPixelAspectChange();
  bool IsBoardDevice() const;
  bool IsOffscreenDevice() const;
  bool TakeFromPool(const std::string& name, int32_t flags);
  bool ReadInlinePixels(class RecordReplay& in);
  bool ReadCompressedPixels(class RecordReplay& in);
  void ReadRecord(Archive& ar);
  void ReadRecordTail(Archive& ar, int32_t version, bool skipEffect, bool pixelsRead);
  void WriteRecord(Archive& ar);
  void EmitQuad(double W, double H, double hx, double hy, bool flipped, GLenum primitive);
  void SetProperty(const std::string& name, const Variant& value);
  bool GetProperty(const std::string& name, Variant& out);

  CElementPropertyValues m_localProperties;
  GLfloat m_savedColour[4] = {1, 1, 1, 1};
  bool m_textureWasEnabled = false;
  bool m_stencilWasOn = false;
  bool m_destroying = false;
};

// The all-opaque border mask older records imply: w x h - (w - 4)(h - 4) bytes (no inner area below 5).
int32_t LegacyAlphaBorderBytes(int32_t w, int32_t h);

// The element factory's maker for type id 4 (and the background reader's).
void RegisterImageElements();
// A new 2D image element showing a picture of BGRA pixels, top row first, one pixel per output
// pixel, through the texture pool under a name of its own; none when no picture can be made.
CPrimitive* MakePictureElement(const uint8_t* bgra, int32_t width, int32_t height, double pixelAspect);

}  // namespace kesto
