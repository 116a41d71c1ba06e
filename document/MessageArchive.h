#pragma once
// The document record at the start of a message file: header (version, raster, current node, object
// counters), background block, custom objects, the scene record and the trailer. The document itself
// supplies the parts it owns through IMessageArchiveHost.

#include "platform/Archive.h"
#include "scene/Primitive.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace kesto {

class CSceneGraph;

constexpr int32_t kDocumentRecordVersion = 17;

// A numerator/denominator for a pixel aspect, e.g. 1.422 -> 1422/1000.
std::pair<int32_t, int32_t> AspectToFraction(double aspect);

// A scene raster fitted onto the current output, and the rate factor (current / file rate) to rescale
// the scene's timing with; 0 when the rates match.
struct FittedRaster {
  SceneRaster raster;
  float rateFactor = 0.0f;
};
FittedRaster FitRaster(int32_t width, int32_t height, double aspect, float rate, const SceneRaster& current);

// The fields of the document record the document keeps between reads and writes.
struct DocumentRecord {
  int32_t version = kDocumentRecordVersion;  // as read; always written as the current version
  int32_t lastFrame = 0;
  int32_t width = 720;
  int32_t height = 486;
  double aspect = 0.9;
  float frameRate = 29.97f;
  int32_t currentNodeId = -1;
  std::array<int16_t, 7> counters{};
  bool hasBackground = false;    // background block present
  int32_t backgroundKind = 0;
  std::string versionText;
  int32_t preloadFrame = -1;
  bool hasTrailer = false;       // set when a trailer was read
  SceneRaster raster;            // the raster the scene was given on read
  float rateFactor = 0.0f;       // set when a read fitted a different frame rate
};

// What the record needs from the document and the scene it fills.
class IMessageArchiveHost {
public:
  virtual ~IMessageArchiveHost() = default;
  virtual bool HasSceneGraph() const = 0;
  virtual void SerializeSceneRecord(Archive& ar, int32_t version) = 0;
  virtual void ResetToDefaultNodes() = 0;
  // The background object's own record; kind is the document's background kind.
  virtual void SerializeBackgroundObject(Archive& ar, int32_t& kind) = 0;
  // The custom-object array: version 14 used an older layout.
  virtual void SerializeCustomObjects(Archive& ar, bool olderLayout) = 0;
  // Aspect and rate of a preset raster of this size (for version 7 files).
  virtual void PresetResolution(int32_t width, int32_t height, double& aspect, float& rate) const = 0;
  virtual SceneRaster CurrentRaster() const = 0;  // the output the scene is fitted onto
  // Both raster copies of the scene record, set before the scene record is read.
  virtual void SetSceneRaster(const SceneRaster& raster) = 0;
  virtual bool AutoStandardsConversion() const = 0;
};

// The scene-graph part of the host over an existing graph (null until the document has one).
class SceneGraphArchiveHost : public IMessageArchiveHost {
public:
  explicit SceneGraphArchiveHost(CSceneGraph* graph) : m_graph(graph) {}
  bool HasSceneGraph() const override { return m_graph != nullptr; }
  void SerializeSceneRecord(Archive& ar, int32_t version) override;
  void ResetToDefaultNodes() override;

protected:
  CSceneGraph* m_graph;
};

class MessageArchive {
public:
  static void Write(Archive& ar, const DocumentRecord& record, IMessageArchiveHost& host);
  // Throws ArchiveException: badSchema for a newer version, generic without a scene graph.
  static void Read(Archive& ar, DocumentRecord& record, IMessageArchiveHost& host);
  // The background block; returns whether a background was written or read.
  static bool SerializeBackground(Archive& ar, DocumentRecord& record, IMessageArchiveHost& host);
};

}  // namespace kesto
