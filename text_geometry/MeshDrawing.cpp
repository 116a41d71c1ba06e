/*
 * Draws the mesh through OpenGL, either from its triangle array or from its linked polygon list,
 * filled or as outlines. DrawObject and DrawList pick the variant from the drawing parameters. The
 * filled array drawing hands runs of triangles to DrawRenderedFace and DrawRenderedQuadStrip,
 * which return the last index they consumed. Each variant calls RealizeMaterial when the triangle
 * type changes, and that call sets colours, texture environment, coordinate generation and the
 * texture matrix. Triangle types are pushed as selection names, so a pick tells which part of the
 * mesh was hit.
 */
#include <GL/gl.h>
#include <GL/glext.h>

#include "render_device/GL.h"
#include "text_geometry/DrawingParameters.h"
#include "text_geometry/MeshObject.h"
#include "render_device/VideoTexture.h"

namespace {

// Null for an index past the end, so callers leave out that vertex or normal instead of reading
// beyond the array.
const float* At(const CSVectorArray& array, uint16_t index) {
  return index < array.GetSize() ? static_cast<const float*>(array.ElementAt(index)) : nullptr;
}

GLint CoordinateMode(bool reflection, bool projected) {
  if (reflection) return GL_REFLECTION_MAP;
  return projected ? GL_EYE_LINEAR : GL_OBJECT_LINEAR;
}

void SetCoordinateGeneration(CGL* gl, GLint mode) {
  gl->TexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
  gl->TexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
  gl->Enable(GL_TEXTURE_GEN_S, nullptr);
  gl->Enable(GL_TEXTURE_GEN_T, nullptr);
}

void ResetTextureMatrix(CGL* gl) {
  gl->MatrixMode(GL_TEXTURE);
  gl->LoadIdentity();
  gl->MatrixMode(GL_MODELVIEW);
}

// A zero extent yields the plain size instead of a division by zero: 2 and 4 give 0.5, 2 and 0
// give 2.
float Ratio(float a, float b) { return b != 0 ? a / b : a; }

}  // namespace

int CMeshObject::RealizeMaterial(int t, int layer) {
  MaterialProperties* record = GetMaterialLayer(t, layer);
  MaterialProperties* faces = GetMaterialLayer(TriangleFaces, layer);
  if (faces) {
    bool loaded = false;
    GetMaterialTextureIsLoaded(TriangleFaces, &loaded, layer);
    // The faces' texture may cover the other triangle types as well. Replacing t along with the
    // record makes the base colours and the texture placement below follow the faces too.
    if (faces->extendFaceTextureToAll && loaded && faces->textureType > 0) {
      t = TriangleFaces;
      record = faces;
    }
  }
  if (!record || !IsValidTriangleType(t)) return 0;
  CGL* gl = GL(-1);
  const MaterialProperties& base = m_materials[t];
  gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, base.ambient);
  gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, base.diffuse);
  gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, base.specular);
  gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, base.emission);
  gl->Color4fv(record->diffuse);
  gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, base.shininess);

  if (record->method == 0) {
    gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  } else if (record->method == 2) {
    // texture x opacity + previous x (1 - opacity), on the host library: every device here is one.
    const GLfloat constant[4] = {0, 0, 0, record->opacity};
    // The constant's alpha is the blend factor: opacity 0.25 gives a quarter of the texture and
    // three quarters of the previous colour.
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
  } else {
    gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  SetCoordinateGeneration(gl, CoordinateMode(record->reflection, record->projected));

  if (record->textureType <= 0) {
    gl->Disable(GL_TEXTURE_2D, nullptr);
    return 1;
  }
  if (record->textureType != 2) {
    if (!RealizeTexture(t, record)) {
      // The drawing methods ignore this 0 and go on, so the triangles appear untextured in their
      // material colours.
      gl->Disable(GL_TEXTURE_2D, nullptr);
      return 0;
    }
    if (record->textureFileName == kVideoInputName) CVideoTexture::ApplyPolygonSmooth(gl);
  }

  // OpenGL applies these calls to a coordinate in reverse order: offset, scale, rotation, then the
  // flips. In the first branch below, with xOffset 10 and sx 0.5, a coordinate of 14 becomes 4 and
  // then 2 before it is turned.
  gl->MatrixMode(GL_TEXTURE);
  gl->LoadIdentity();
  if (record->horizontalFlip) gl->Scalef(-1, 1, 1);
  if (record->verticalFlip) gl->Scalef(1, -1, 1);
  const float sx = Ratio(record->resizeX, record->extentWidth);
  const float sy = Ratio(record->resizeY, record->extentHeight);
  if (t <= TriangleCorners) {
    const GLfloat s[4] = {1, 0, 0, 0}, tt[4] = {0, 1, 0, 0};
    gl->TexGenfv(GL_S, GL_OBJECT_PLANE, s);
    gl->TexGenfv(GL_T, GL_OBJECT_PLANE, tt);
    gl->Rotatef(record->rotation + 180, 0, 0, 1);
    gl->Rotatef(180, 0, 1, 0);
    gl->Scalef(sx, sy, 1);
    gl->Translatef(-record->xOffset, -record->yOffset, 0);
  } else {
    // In object-linear mode S is x + y and T is z + w, so the texture runs along the depth of the
    // mesh. At rotation 0 the turn by -90 maps (s, t) to (t, -s), and the two offsets are crossed
    // to match.
    const GLfloat s[4] = {1, 1, 0, 0}, tt[4] = {0, 0, 1, 1};
    gl->TexGenfv(GL_S, GL_OBJECT_PLANE, s);
    gl->TexGenfv(GL_T, GL_OBJECT_PLANE, tt);
    gl->Rotatef(record->rotation - 90, 0, 0, 1);
    gl->Scalef(sx, sy, 1);
    gl->Translatef(-record->yOffset, -record->xOffset, 0);
  }
  gl->MatrixMode(GL_MODELVIEW);
  return 1;
}

int CMeshObject::DrawObject(CDrawingParameters* params) {
  if (!params) return 1;
  if (params->IsRender()) return DrawRendered(params) ? 1 : 0;
  if (params->IsOutline()) return DrawOutline(params) ? 1 : 0;
  return 1;
}

int CMeshObject::DrawList(CDrawingParameters* params) {
  if (!params) return 1;
  if (params->IsRender()) return DrawRenderedList(params) ? 1 : 0;
  if (params->IsOutline()) return DrawOutlineList(params) ? 1 : 0;
  return 1;
}

// Draw modes 0 and 1 are drawn as single triangles, 2 opens a face run and 3 a quad strip. A run
// returns its last index, so the loop's increment moves on to the first triangle after it.
int CMeshObject::DrawRendered(CDrawingParameters* params) {
  CGL* gl = GL(-1);
  gl->Enable(GL_TEXTURE_2D, nullptr);
  ResetTextureMatrix(gl);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  SetCoordinateGeneration(gl, CoordinateMode(params && params->IsReflective(), params && params->IsMasked()));

  int result = 1;
  int last = -1;
  for (int i = 0; i < m_triangles.GetSize(); ++i) {
    const CMeshTriangle& tri = m_triangles.ElementAt(i);
    switch (tri.m_drawMode) {
      case 0:
      case 1: {
        if (tri.m_type != last) {
          RealizeMaterial(tri.m_type, 0);
          last = tri.m_type;
        }
        gl->PushName(tri.m_type);
        gl->Begin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k) {
          const float* n = At(m_normals, tri.m_vertexNormals[k]);
          const float* v = At(m_vertices, tri.m_vertices[k]);
          // OpenGL discards a triangle with fewer than three corners at End, so a bad index costs
          // just this triangle.
          if (!n || !v) continue;
          gl->Normal3fv(n);
          gl->Vertex3fv(v);
        }
        gl->End();
        gl->PopName();
        break;
      }
      case 2:
        i = DrawRenderedFace(params, i);
        // The run realized a material itself, so the next single triangle must realize its own
        // again.
        last = -1;
        break;
      case 3:
        i = DrawRenderedQuadStrip(params, i);
        last = -1;
        break;
      default:
        last = -1;
        break;
    }
    if (i < 0) {
      result = 0;
      break;
    }
  }

  ResetTextureMatrix(gl);
  gl->Disable(GL_TEXTURE_GEN_S, nullptr);
  gl->Disable(GL_TEXTURE_GEN_T, nullptr);
  gl->Disable(GL_TEXTURE_2D, nullptr);
  return result;
}

// Draws a flat run under one normal, taken from its first triangle. The run ends with a triangle
// of mode 1, before another type or at the end of the array: from i = 5 with modes 2, 2, 1 it
// returns 7 and the caller resumes at 8.
int CMeshObject::DrawRenderedFace(CDrawingParameters*, int i) {
  if (i < 0 || i >= m_triangles.GetSize()) return -1;
  CGL* gl = GL(-1);
  const uint16_t type = m_triangles.ElementAt(i).m_type;
  RealizeMaterial(type, 0);
  if (const float* n = At(m_normals, m_triangles.ElementAt(i).m_faceNormal)) gl->Normal3fv(n);
  gl->PushName(type);
  gl->Begin(GL_TRIANGLES);
  int k = i;
  for (;; ++k) {
    const CMeshTriangle& tri = m_triangles.ElementAt(k);
    for (int c = 0; c < 3; ++c)
      if (const float* v = At(m_vertices, tri.m_vertices[c])) gl->Vertex3fv(v);
    if (tri.m_drawMode == 1) break;
    if (k + 1 >= m_triangles.GetSize() || m_triangles.ElementAt(k + 1).m_type != type) break;
  }
  gl->End();
  gl->PopName();
  return k;
}

// Draws pairs of triangles as quad strips. The first triangle of a pair gives the opening edge and
// the second the closing edge, which the next pair must share to continue the strip; otherwise a
// new strip starts there. With triangles 0 to 3 joined, 0 opens, 1 adds an edge, 2 is only
// compared and 3 adds the last edge, so 3 is returned.
int CMeshObject::DrawRenderedQuadStrip(CDrawingParameters* params, int i) {
  const int count = m_triangles.GetSize();
  if (i < 0 || i >= count) return -1;
  CGL* gl = GL(-1);
  const uint16_t type = m_triangles.ElementAt(i).m_type;
  const bool fast = params && params->IsFastRender();
  RealizeMaterial(type, 0);
  gl->PushName(type);

  auto normal = [&](uint16_t index) {
    if (const float* n = At(m_normals, index)) gl->Normal3fv(n);
  };
  auto vertex = [&](uint16_t index) {
    if (const float* v = At(m_vertices, index)) gl->Vertex3fv(v);
  };

  int s = i;
  int j = i;
  bool over = false;
  while (!over) {
    const CMeshTriangle& start = m_triangles.ElementAt(s);
    gl->Begin(GL_QUAD_STRIP);
    if (fast) {
      normal(start.m_faceNormal);
      vertex(start.m_vertices[0]);
    } else {
      normal(start.m_vertexNormals[0]);
      vertex(start.m_vertices[0]);
      normal(start.m_vertexNormals[1]);
    }
    vertex(start.m_vertices[1]);

    j = s + 1;
    const CMeshTriangle* u = nullptr;
    bool restart = false;
    while (j < count && m_triangles.ElementAt(j).m_type == type) {
      u = &m_triangles.ElementAt(j);
      if (fast) {
        normal(u->m_faceNormal);
        vertex(u->m_vertices[1]);
      } else {
        normal(u->m_vertexNormals[1]);
        vertex(u->m_vertices[1]);
        normal(u->m_vertexNormals[0]);
      }
      vertex(u->m_vertices[0]);
      ++j;
      if (j >= count) break;
      const CMeshTriangle& w = m_triangles.ElementAt(j);
      s = j;
      // The next pair lists the shared edge in the opposite order, so corner 0 is compared with
      // corner 1.
      bool shared = w.m_vertexNormals[0] == u->m_vertexNormals[1] && w.m_vertexNormals[1] == u->m_vertexNormals[0] &&
                    w.m_vertices[0] == u->m_vertices[1] && w.m_vertices[1] == u->m_vertices[0];
      if (!shared) {
        restart = true;
        break;
      }
      // Mode 1 closes the run; j already stands one past its last triangle, which the final j - 1
      // relies on.
      if (u->m_drawMode == 1) break;
      ++j;
    }
    gl->End();
    // The run ends after its last pair, at another type or at the end of the array.
    over = !restart || (u && u->m_drawMode == 1) || !u || s >= count || m_triangles.ElementAt(s).m_type != type;
  }
  gl->PopName();
  return j - 1;
}

int CMeshObject::DrawOutline(CDrawingParameters* params) {
  CGL* gl = GL(-1);
  const bool lighting = gl->IsEnabled(GL_LIGHTING);
  if (lighting) gl->Disable(GL_LIGHTING, nullptr);
  GLint shade = GL_SMOOTH;
  gl->GetIntegerv(GL_SHADE_MODEL, &shade);
  gl->ShadeModel(GL_FLAT);
  gl->Disable(GL_DEPTH_TEST, nullptr);

  const bool selecting = params && params->IsSelecting();
  int last = -1;
  for (int i = 0; i < m_triangles.GetSize(); ++i) {
    const CMeshTriangle& tri = m_triangles.ElementAt(i);
    if (selecting) gl->PushName(tri.m_type);
    if (tri.m_type != last) {
      RealizeMaterial(tri.m_type, 0);
      last = tri.m_type;
    }
    gl->Begin(GL_LINE_LOOP);
    for (int k = 0; k < 3; ++k)
      if (const float* v = At(m_vertices, tri.m_vertices[k])) gl->Vertex3fv(v);
    gl->End();
    if (selecting) gl->PopName();
  }

  if (lighting) gl->Enable(GL_LIGHTING, nullptr);
  gl->ShadeModel(GLenum(shade));
  gl->Enable(GL_DEPTH_TEST, nullptr);
  return 1;
}

int CMeshObject::DrawRenderedList(CDrawingParameters*) {
  // The head node is just an anchor; the polygons to draw start at its next.
  if (!m_polygonList || !m_polygonList->next) return 1;
  CGL* gl = GL(-1);
  int last = -1;
  for (rcPolygon* p = m_polygonList->next; p; p = p->next) {
    if (p->triangleType != last) {
      RealizeMaterial(p->triangleType, 0);
      last = p->triangleType;
    }
    gl->PushName(GLuint(p->triangleType));
    if (p->vertexCount > 0 && p->vertices.next) {
      gl->Begin(GL_POLYGON);
      _vlist* n = p->normals.next;
      for (_vertlist* v = p->vertices.next; v; v = v->next) {
        // Normals and vertices are walked in step. When the normals run out, OpenGL keeps the last
        // one current, so one normal can serve a whole polygon.
        if (n) {
          gl->Normal3fv(&n->x);
          n = n->next;
        }
        // Reads four consecutive floats from x on, so the node's coordinates must stay adjacent.
        gl->Vertex4fv(&v->x);
      }
      gl->End();
    }
    gl->PopName();
  }
  return 1;
}

int CMeshObject::DrawOutlineList(CDrawingParameters* params) {
  if (!m_polygonList || !m_polygonList->next) return 1;
  CGL* gl = GL(-1);
  const bool lighting = gl->IsEnabled(GL_LIGHTING);
  if (lighting) gl->Disable(GL_LIGHTING, nullptr);
  GLint shade = GL_SMOOTH;
  gl->GetIntegerv(GL_SHADE_MODEL, &shade);
  gl->ShadeModel(GL_FLAT);
  gl->Disable(GL_DEPTH_TEST, nullptr);

  const bool selecting = params && params->IsSelecting();
  int last = -1;
  for (rcPolygon* p = m_polygonList->next; p; p = p->next) {
    // Names are pushed just for selecting here, unlike the filled list drawing, which pushes one
    // for each polygon.
    if (selecting) gl->PushName(GLuint(p->triangleType));
    if (p->triangleType != last) {
      RealizeMaterial(p->triangleType, 0);
      last = p->triangleType;
    }
    gl->Begin(GL_LINE_LOOP);
    for (_vertlist* v = p->vertices.next; v; v = v->next) gl->Vertex4fv(&v->x);
    gl->End();
    if (selecting) gl->PopName();
  }

  if (lighting) gl->Enable(GL_LIGHTING, nullptr);
  gl->ShadeModel(GLenum(shade));
  gl->Enable(GL_DEPTH_TEST, nullptr);
  return 1;
}
