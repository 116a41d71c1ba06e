#pragma once
// Copy and paste of selected nodes: what the record needs of the document and its canvas view, what
// it asks of element classes it does not know, and what a paste reports back.

#include <cstdint>
#include <string>
#include <vector>

#include "scene/SceneObjectFactory.h"
#include "scene/SceneServices.h"

namespace kesto {

class CSceneGraph;

// The canvas view of the document whose nodes are copied or pasted.
class IClipboardView {
public:
  virtual ~IClipboardView() = default;
  // The board context must not stay current while the view's own context is used.
  virtual bool HoldsBoardContext() const = 0;
  virtual void ReleaseBoardContext() = 0;
  virtual bool IsContextCurrent() const = 0;
  virtual void MakeContextCurrent() = 0;
  // The host device lets go of whatever context is current on this thread.
  virtual void ReleaseHostContext() = 0;
  // The view's picture with the scene drawn, width x height pixels of the given GL format.
  virtual std::vector<uint8_t> CapturePixels(int32_t width, int32_t height, uint32_t format) = 0;
  virtual void Invalidate() = 0;
};

// The document side of copy and paste.
class IClipboardDocument : public INodeDocument {
public:
  // Set for the whole of a copy or paste (node additions skip 2D character set-up while it is set).
  virtual void SetLoadingFlag(bool on) = 0;
  virtual bool IsNodeSelected(const CNode* node) const = 0;
  virtual IClipboardView* GetClipboardView() = 0;  // null: no canvas view
  // A pasted node that holds a text window gets its character nodes.
  virtual void AddTextWindowCharacters(CNode* /*node*/) {}
  // After a paste the scene's object textures are made for the new nodes.
  virtual void GenerateObjectTextures(CSceneGraph& /*scene*/) {}
};

// A squeezeback region element's region number (1 or 2).
class ISqueezeBackRegion {
public:
  virtual ~ISqueezeBackRegion() = default;
  virtual int32_t GetRegion() const = 0;
  virtual void SetRegion(int32_t region) = 0;
};

// What a paste did. A refused node ends the paste; the nodes pasted before it stay.
struct PasteReport {
  int32_t added = 0;
  bool refused = false;
  std::string refusedName;  // the node's name
  std::string reason;
};

// Paste modes: ask once, rename to the active transition, keep the stored names.
enum PasteMode : int32_t { PasteAsk = 0, PasteRename = 1, PasteKeepNames = 2 };

inline constexpr int32_t kThumbnailSide = 256;
inline constexpr int32_t kThumbnailBytes = kThumbnailSide * kThumbnailSide * 4;
inline constexpr uint32_t kThumbnailFormat = 0x1908;  // GL_RGBA
inline constexpr int32_t kMaxTimerWindows = 8;

}  // namespace kesto
