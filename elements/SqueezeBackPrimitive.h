#pragma once
// The squeezeback element (type 23): the rectangle into which the squeeze board shrinks the live video
// picture of one squeeze slot (1 or 2), animated by its node's position and scale. For every video field
// it works out the picture's rectangle in output pixels and a 12-word squeeze entry, and hands the entry
// of the field being drawn to the document's squeezeback manager, which sends both slots to the squeezer.
// On the canvas it draws a colour-bar picture of the squeezed area instead.

#include <cstdint>
#include <vector>

#include "scene/Primitive.h"
#include "scene/SelectedNodesRecord.h"
#include "scene/SqueezeBack.h"

namespace kesto {

// One field's rectangle in output pixels: top-left corner, width and height.
struct SqueezeRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// One field's squeeze entry as the squeezer takes it: valid, width, height, x, y, four crop words, three
// zero words. Sizes and positions are float bits or whole numbers as the squeezer asks.
struct SqueezeEntry {
  uint32_t w[12] = {};
};
static_assert(sizeof(SqueezeEntry) == 48);

class CSqueezeBackPrimitive : public CPrimitive, public ISqueezeBackElement, public ISqueezeBackRegion {
public:
  static constexpr int32_t kRecordVersion = 4;
  static constexpr const char* kScaleAndClipText = "Squeeze Back Disabled, Cannot Scale And Clip Simultaneously";
  // Anchors: where the node's position lies on the picture.
  enum Anchor : int32_t {
    AnchorCentre = 0, AnchorTopLeft = 1, AnchorTop = 2, AnchorTopRight = 3, AnchorRight = 4,
    AnchorBottomRight = 5, AnchorBottom = 6, AnchorBottomLeft = 7, AnchorLeft = 8
  };
  // The bar colours, left to right, and the background's.
  static constexpr float kBarColours[8][3] = {{1, 1, 1},    {1, 1, 0.5f}, {0.5f, 1, 1}, {0, 1, 0},
                                              {1, 0.5f, 1}, {1, 0, 0},    {0, 0, 1},    {0.5f, 0.5f, 0.5f}};

  CSqueezeBackPrimitive(int32_t x, int32_t y, int32_t baseWidth, int32_t baseHeight, int32_t slot);
  ~CSqueezeBackPrimitive() override;

  // ---- CPrimitive ----
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  void SetFrameValues(const FrameValues* values) override;
  void GetExtent(double* width, double* height) override;
  void Serialize(Archive& ar) override;
  void ReleaseResources() override;
  // The scene graph's cue bytes: busy stops the feed; update (the scene plays) is kept only, since the
  // squeezer takes the squeeze a field at a time, whether the output plays or shows a still.
  void SetClipDrawFlags(bool busy, bool update) override {
    m_busy = busy;
    m_update = update;
  }

  // Colour and material from the Transparency and Shine values; nothing on the board device.
  void SetupMaterial(int32_t flags, const FrameValues* values);
  // Position, scale and the anchor's offset of the picture; the picture's corners in output pixels.
  void ApplyFrameTransform(const FrameValues* values);

  // ---- the squeeze ----
  // Hands the current field's entry (and the other slot's) to the squeezeback manager.
  void FeedManager();
  // The entries of the node's whole span (two a frame), or of the field being drawn only.
  bool BuildEntries(bool wholeSpan);
  bool BuildFieldRects(bool wholeSpan);
  void EntryFromRect(SqueezeEntry& entry, size_t index);
  void ApplyAnchor(SqueezeRect& rect) const;
  // A scene position in output pixels (y from the top) through the current matrices.
  bool ProjectToScreen(double x, double y, double z, double* outX, double* outY);
  // The node's values with its parents' positions added and scales multiplied.
  FrameValues CombineParentValues(const FrameValues& values, int32_t frame, int32_t field) const;
  void ComputeDisplaySize();
  void DrawPicture(int32_t& list, bool compile);
  // Brings a record older than version 4 to version 4 (its node's scale keys, sizes and crop).
  bool UpgradeRecord();
  int32_t GetInFrame() const;
  int32_t GetOutFrame() const;
  void CopySlotParameters(uint32_t table[3]) const;

  const std::vector<SqueezeRect>& FieldRects() const { return m_rects; }
  const std::vector<SqueezeEntry>& Entries() const { return m_entries; }
  // The video size in output pixels the entries are computed for.
  void GetVideoSize(int32_t* width, int32_t* height) const;

  // ---- ISqueezeBackElement ----
  int32_t GetSqueezeSlot() const override { return Slot; }
  bool IsReleased() const override { return m_released; }
  void SetReleased(bool released) override { m_released = released; }
  void SetInConflict(bool conflict) override { m_inConflict = conflict; }
  bool IsInConflict() const { return m_inConflict; }
  void GetSlotWords(uint32_t words[3]) const override { CopySlotParameters(words); }
  int32_t GetSqueezeInFrame() const override { return GetInFrame(); }
  int32_t GetSqueezeOutFrame() const override { return GetOutFrame(); }
  bool IsSqueezeEnabled() const override { return Enabled != 0; }
  int32_t GetSqueezeNodeId() const override;
  void MarkForRecompute() override { m_recompute = true; }

  // ---- ISqueezeBackRegion ----
  int32_t GetRegion() const override { return Slot; }
  void SetRegion(int32_t region) override { Slot = region; }

  // ---- fields ----
  int32_t Slot = 1;
  int32_t SlotOn = 0;        // first slot parameter; set, the slot is in use
  float SlotValue = 0;       // second, passed to the squeezer unchanged
  int32_t SlotOption = 0;    // third, passed unchanged
  int32_t PixelCrop = 0;     // entries carry the crop in pixels (else in percent)
  int32_t Slot1OnTop = 0;
  int32_t SpareValue = 0;    // handed to the manager with the entry
  int32_t KeepSlot[2] = {0, 0};  // either set: destroying the element leaves the output as it is
  int32_t EntryCount = 0;
  int32_t PictureCorners[4] = {0, 0, 0, 0};  // top-left and bottom-right in output pixels
  int32_t CropOn = 0;
  int32_t SpareSwitch = 0;
  double Crop[4] = {0, 0, 1, 1};        // x, y, width, height as parts of the video size
  double LegacyCrop[4] = {0, 0, 1, 1};  // read from records before version 4
  int32_t CropRect[4] = {0, 0, 0, 0};   // left, top, right, bottom in output pixels
  int32_t StoredValue = 1;
  int32_t PixelSize[2] = {0, 0};
  int32_t BaseSize[2] = {0, 0};
  int32_t Position[2] = {0, 0};
  float DisplaySize[2] = {0, 0};  // scene units
  int32_t AnchorMode = AnchorTopLeft;
  int32_t StoredValue2 = 1;
  int32_t RecordVersion = kRecordVersion;
  int32_t Enabled = 1;

private:
  ISqueezeBackMgr* Manager() const;
  bool IsOutputDrawing() const;
  // The field the element is drawn at now, from its channel.
  void CurrentField(int32_t* frame, int32_t* field);

  std::vector<SqueezeRect> m_rects;
  std::vector<SqueezeEntry> m_entries;
  SceneRaster m_lastFormat{0, 1, 1, 1, 0, 0, 29.97f};
  bool m_busy = false, m_update = false;
  bool m_released = false, m_inConflict = false;
  bool m_recompute = true;
  int32_t m_drawFrame = -1, m_drawField = -1;  // set while a draw feeds
};

void RegisterSqueezeBackElement();

}  // namespace kesto
