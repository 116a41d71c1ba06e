#pragma once
// The geometry of one 3D character element as a flat, non-indexed vertex buffer (normal, then position
// per vertex), grouped into runs of consecutive triangles that share a draw mode and a triangle type
// (face, corner, edge: the material). Flat characters also get an outline drawn from the crease edges.

#include <cstdint>
#include <vector>

#include "gl_resources/buffers/VBO.h"

class CCharacterObject;
struct MaterialProperties;

// What the buffer asks of its character element while drawing. The 3D character element implements it.
class I3DTextVBOHost {
public:
  virtual ~I3DTextVBOHost() = default;
  // The texture layer of a triangle type on a texture unit; null when there is none.
  virtual MaterialProperties* GetTextureLayer(int type, int unit) = 0;
  // Applies the layer's material and texture on the active unit; false when it could not be realised.
  virtual bool RealizeTextureLayer(MaterialProperties* layer, int type, int unit) = 0;
  // The texture of the element's (or its 3D template's) movie for the current frame, 0 without one; the
  // used fraction of the texture width and height; whether it came through the frame-buffer path.
  virtual unsigned MovieTexture(int /*type*/, float /*fraction*/[2], bool* /*frameBufferPath*/) { return 0; }
  virtual bool HasMovie() const { return false; }
  virtual void ApplyUnitFilter(int /*unit*/) {}
  virtual uint32_t NodeName() const { return 0; }
  virtual int PolygonMode() const { return 0x1B02; }
  virtual bool UsesMultisample() const { return true; }
};

class C3DTextVBO : public CVBO {
public:
  static constexpr unsigned kFormat = 0x2A25;  // GL_N3F_V3F
  static constexpr int kFloats = 6;
  struct Run {
    int32_t triangles = 0;
    int32_t drawMode = 0;
    int32_t type = 0;
  };

  // Keeps the mesh only when vertex buffers and multitexturing are both available.
  C3DTextVBO(kesto::CPrimitive* owner, I3DTextVBOHost* host, CCharacterObject* mesh);
  ~C3DTextVBO() override;

  HRESULT Build() override { return Build(0); }
  // Bit 0 of flags keeps the edge table and planes as they are. E_FAIL (and no mesh) for an empty mesh.
  HRESULT Build(uint32_t flags);
  HRESULT Draw() override;
  HRESULT BuildPlanes() override;
  HRESULT BuildEdgeTable() override;
  int GetFaceCount() override;
  bool IsBuilt() override { return m_built; }
  bool UpdateBounds() override { return WriteExtent(3); }
  void Serialize(kesto::Archive& ar) override;
  // Binds the current movie frame for a triangle type's layer on a unit; E_FAIL without a movie.
  HRESULT BindMovieTexture(int type, int unit);

  CCharacterObject* GetMesh() const { return m_mesh; }
  void SetMesh(CCharacterObject* mesh) { m_mesh = mesh; }
  const std::vector<Run>& Runs() const { return m_runs; }
  // Normals are kept to four decimals (half away from zero).
  static float RoundNormal(float v);

private:
  void FindCreases();
  // The box of the buffer's positions (x, y and z, low and high); null for an empty buffer.
  const float* Box();
  void ApplyLayers(int type, MaterialProperties* cache[4]);

  I3DTextVBOHost* m_host;
  CCharacterObject* m_mesh = nullptr;
  std::vector<Run> m_runs;
  bool m_built = false;
  float m_box[6] = {};
  bool m_boxKnown = false;
  const float* m_boxOf = nullptr;  // the positions the box was taken of
  size_t m_boxCount = 0;
};
