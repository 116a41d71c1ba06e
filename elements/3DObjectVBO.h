#pragma once
// The vertex buffer of a 3D model element: the model's corners as one interleaved T2F_N3F_V3F array
// (exact sharing of identical corners), one 32-bit index list per model group, the face planes and the
// shared-edge table the object effects use, optional stitched triangle strips, and the textured draw
// with the groups' materials and up to four texture layers per material.
//
// The buffer lives beside the model element (it reads the element's model and surface units); the
// common buffer base stays in gl_resources/buffers.
//
// Threads: built on the user-interface thread (or while a record loads), drawn by the thread that
// renders the element with its context current.

#include <cstdint>

#include "gl_resources/buffers/VBO.h"

namespace kesto {

class C3DObjectPrimitive;
struct FrameValues;
struct SurfaceLayer;
struct WavefrontModel;

class C3DObjectVBO : public CVBO {
public:
  static constexpr unsigned kFormat = 0x2A2B;  // GL_T2F_N3F_V3F
  static constexpr int kFloats = 8;

  // Keeps the model only when the vertex-buffer and multitexture extensions are both present.
  C3DObjectVBO(C3DObjectPrimitive* owner, WavefrontModel* model);
  ~C3DObjectVBO() override;

  HRESULT Build() override;
  // Draws at the owner's current frame and field.
  HRESULT Draw() override;
  HRESULT Draw(int32_t frame, int32_t field);
  HRESULT DrawPlain();
  HRESULT BuildPlanes() override;
  HRESULT BuildEdgeTable() override;
  HRESULT BuildStrips() override;
  int GetFaceCount() override;
  bool IsBuilt() override { return m_built; }
  bool StoresVertexData() override { return true; }
  bool UpdateBounds() override { return WriteExtent(5); }
  // The buffer record, then the loading steps (version 1 rebuilds; a stored edge table gets its planes).
  void Serialize(Archive& ar) override;

  WavefrontModel* GetModel() const { return m_model; }
  // The index of a whole vertex in the sharing map (exact float comparison, position first).
  int32_t FindOrAddVertex(const float vertex[kFloats]);

  // Texture set-up of one layer on the active unit (blend mode; texture matrix from the layer and the
  // unit's animated values).
  static void SetTextureEnvironment(const SurfaceLayer& layer);
  void SetTextureMatrix(const SurfaceLayer& layer, int32_t unit, const FrameValues& values);

private:
  C3DObjectPrimitive* Element() const;
  // The face walk of planes and edges: the three corners of every face of the group, in face order.
  template <class Fn>
  void ForEachFace(Fn&& fn);
  void DrawGroups(bool texturing, const FrameValues* values, int32_t frame, int32_t field, bool selecting);
  void DrawGroupElements(const struct ModelGroup& group);
  void DrawSelectionOutline(int32_t selectedGroup);

  WavefrontModel* m_model = nullptr;
  bool m_built = false;
  struct VertexMap;
  VertexMap* m_map = nullptr;  // only while building
};

}  // namespace kesto
