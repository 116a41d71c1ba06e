/*
 * Loads Wavefront OBJ models and their MTL material libraries, and does the geometry work on the
 * result: index checks, normals, bounds, scaling and flat texture coordinates. The file is held in
 * memory and walked twice: one pass counts elements, creates groups and assigns materials, then
 * the arrays are sized and a second pass fills them, so both must read faces and group names
 * alike. Vertices, normals, texture coordinates and facet normals are numbered from 1 with slot 0
 * unused; triangles are numbered from 0, and groups refer to them by number. Vertex normals are
 * derived from facet normals, which are built first when their array is too small.
 */
#include "elements/WavefrontModel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "elements/3DObjectPrimitive.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "render_device/VideoTexture.h"

namespace kesto {

namespace {

constexpr const char* kObjCaption = "Error loading Wavefront OBJ file!";
constexpr const char* kCheckCaption = "Error checking indices in 3d model";

// The carriage return counts as space, so a file with CRLF line ends splits into the same words as
// one with plain line feeds.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// One line of a model file split into its words, with the rest of the line after the first word.
struct Line {
  // The views point into the reader's buffer, so a Line may be used only while the LineReader that
  // filled it still holds those bytes.
  std::string_view text;
  std::vector<std::string_view> words;
  std::string_view rest;  // after the first word, not trimmed
};

// For "g  left arm" the words are g, left and arm, while rest is "  left arm", which lets a name
// keep its inner spaces. A blank line gives no words, so callers test for that before they look at
// words[0].
Line SplitLine(std::string_view text) {
  Line line;
  line.text = text;
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    line.words.push_back(text.substr(start, i - start));
    if (first) {
      line.rest = text.substr(i);
      first = false;
    }
  }
  return line;
}

// Returns an owned copy, so a name outlives the line it came from. Text made of spaces alone gives
// an empty string.
std::string Trim(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && IsSpace(text[a])) ++a;
  while (b > a && IsSpace(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

// A whole model file in memory, walked line by line.
class LineReader {
public:
  // The regular-file test turns away directories, which a stream can open on some platforms.
  bool Open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  }
  // The line number restarts with the position, so messages from a second walk name the right
  // line.
  void Rewind() {
    m_pos = 0;
    m_number = 0;
  }
  // The last line needs no line feed: "a\nb" gives a, then b, and leaves m_pos at 4, one past the
  // size of 3, hence the >= test. Blank lines are returned and counted too, which keeps Number in
  // step with a text editor.
  bool Next(Line& line) {
    if (m_pos >= m_bytes.size()) return false;
    const size_t end = m_bytes.find('\n', m_pos);
    const size_t stop = end == std::string::npos ? m_bytes.size() : end;
    line = SplitLine(std::string_view(m_bytes).substr(m_pos, stop - m_pos));
    m_pos = stop + 1;
    ++m_number;
    return true;
  }
  int Number() const { return m_number; }

private:
  std::string m_bytes;
  size_t m_pos = 0;
  int m_number = 0;
};

// The path is cut to 400 characters so that the word limit printed after it still fits into the
// 512 bytes.
void ReportLongWord(const std::string& path, int line, size_t limit) {
  char text[512];
  std::snprintf(text, sizeof text, "Line %d of \"%.400s\" holds a word longer than %zu characters.", line,
                path.c_str(), limit);
  AskUser(text, kObjCaption, MB_OK | MB_ICONERROR);
}

bool WordsFit(const Line& line, size_t limit) {
  for (std::string_view w : line.words)
    if (w.size() > limit) return false;
  return true;
}

// A missing word, text that is no number, and a value that reads as infinite or NaN all give 0, so
// no such value gets into the geometry. The word is copied because strtof needs a terminated
// string and the view has none.
float ReadFloat(const Line& line, size_t index) {
  if (index >= line.words.size()) return 0.0f;
  const std::string word(line.words[index]);
  char* end = nullptr;
  const float value = std::strtof(word.c_str(), &end);
  return std::isfinite(value) ? value : 0.0f;
}

// A signed decimal number at the start of `text`; advances past it.
bool ParseInt(std::string_view& text, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t digits = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps the 64-bit value far from overflow and makes the later
    // negation fit into 32 bits. 2147483647 passes, 2147483648 is refused.
    if (value > INT32_MAX) return false;
    ++i;
  }
  // A lone sign or no digit at all is a failure, and text is then left as it was.
  if (i == digits) return false;
  out = int32_t(negative ? -value : value);
  text.remove_prefix(i);
  return true;
}

bool Expect(std::string_view& text, std::string_view what) {
  if (text.substr(0, what.size()) != what) return false;
  text.remove_prefix(what.size());
  return true;
}

// Which numbers a face corner carries: v is written 7, vt is 7/3, vn is 7//2 and vtn is 7/3/2.
enum class FaceForm { none, v, vt, vn, vtn };

// A 0 means that the file gave no such number. Numbers in the file start at 1, so the 0 can travel
// on into the triangle without being taken for an index.
struct Corner {
  int32_t v = 0, t = 0, n = 0;
};

// The closing word.empty() makes the match cover the whole word; without it 1/2/3 would pass as vt
// with its last part dropped. On failure c may be partly filled, so its values count only when the
// result is true.
bool ParseCorner(std::string_view word, FaceForm form, Corner& c) {
  switch (form) {
    case FaceForm::vn:
      return ParseInt(word, c.v) && Expect(word, "//") && ParseInt(word, c.n) && word.empty();
    case FaceForm::vtn:
      return ParseInt(word, c.v) && Expect(word, "/") && ParseInt(word, c.t) && Expect(word, "/") &&
             ParseInt(word, c.n) && word.empty();
    case FaceForm::vt:
      return ParseInt(word, c.v) && Expect(word, "/") && ParseInt(word, c.t) && word.empty();
    case FaceForm::v:
      return ParseInt(word, c.v) && word.empty();
    case FaceForm::none:
      break;
  }
  return false;
}

// Tries the forms by parsing the word in full, so at most one can match. A word with a double
// slash can be nothing but vn and is settled first.
FaceForm FormOf(std::string_view word) {
  Corner c;
  if (word.find("//") != std::string_view::npos) return ParseCorner(word, FaceForm::vn, c) ? FaceForm::vn : FaceForm::none;
  if (ParseCorner(word, FaceForm::vtn, c)) return FaceForm::vtn;
  if (ParseCorner(word, FaceForm::vt, c)) return FaceForm::vt;
  if (ParseCorner(word, FaceForm::v, c)) return FaceForm::v;
  return FaceForm::none;
}

// The corners of a face line; fewer than three make no face.
std::vector<Corner> FaceCorners(const Line& line, FaceForm& form) {
  std::vector<Corner> corners;
  form = line.words.size() > 1 ? FormOf(line.words[1]) : FaceForm::none;
  if (form == FaceForm::none) return corners;
  for (size_t i = 1; i < line.words.size(); ++i) {
    Corner c;
    // The first corner sets the form for the face, and reading stops at the first word that does
    // not fit it: "f 1 2 3 # x" keeps three corners. Both passes get their corners here, so the
    // triangles counted in the first are those stored in the second.
    if (!ParseCorner(line.words[i], form, c)) break;
    corners.push_back(c);
  }
  if (corners.size() < 3) corners.clear();
  return corners;
}

// A 1-based number of the file (negative counts back from the last one read) as an index into 1..count.
bool ResolveIndex(int32_t& index, int32_t readSoFar, int32_t count) {
  // With five vertices read, -1 becomes 5 and -5 becomes 1, while -6 becomes 0 and is refused
  // below.
  if (index < 0) index = readSoFar + 1 + index;
  // The upper limit is the count for the whole file, not the number read so far, so a positive
  // index may point to an element that comes further down.
  return index >= 1 && index <= count;
}

// The trailing slash is kept so that a file name can be appended directly: "a/b.obj" gives "a/",
// and a bare "b.obj" gives an empty string.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name a model file holds, as a local file: names of this machine stay, Windows absolute names go
// through the configured paths (else the file beside the model), relative names are taken from `dir`.
std::string ResolveModelFile(const std::string& dir, const std::string& name) {
  if (name.empty()) return {};
  if (Paths::IsNativeAbsolute(name)) return name;
  if (Paths::IsAbsolute(name)) {
    if (const Paths* paths = ModelElementHost().GetPaths())
      if (auto file = paths->Resolve(name)) return file->string();
    // Reached when there are no configured paths or they have no answer. The name is built without
    // a check that the file exists; that shows when it is opened.
    return dir + Paths::FileName(name);
  }
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (dir.empty()) return relative;
  std::string base = dir;
  std::replace(base.begin(), base.end(), '\\', '/');
  // Dot segments are removed by text alone, without touching the disk: "models/" with
  // "..\tex\a.png" becomes "tex/a.png" on a platform with forward slashes.
  return (std::filesystem::path(base) / relative).lexically_normal().string();
}

// Makes a separate chain of the same length and order. The next pointers own the layers, while
// prev is a plain pointer back that has to be set for each layer added.
std::unique_ptr<SurfaceLayer> CopyChain(const SurfaceLayer& first) {
  auto head = std::make_unique<SurfaceLayer>();
  head->CopySettings(first);
  SurfaceLayer* tail = head.get();
  for (const SurfaceLayer* l = first.next.get(); l; l = l->next.get()) {
    tail->next = std::make_unique<SurfaceLayer>();
    tail->next->CopySettings(*l);
    tail->next->prev = tail;
    tail = tail->next.get();
  }
  return head;
}

ModelGroup* FindGroup(WavefrontModel& model, const std::string& name) {
  for (auto& g : model.groups)
    if (g->name == name) return g.get();
  return nullptr;
}

// Returns the position of the first unit with exactly this name, or -1. Callers keep a group's
// present material on -1.
int32_t FindMaterial(const WavefrontModel& model, const std::string& name) {
  for (int32_t i = 0; i < model.NumMaterials(); ++i)
    if (model.materials[size_t(i)]->name == name) return i;
  return -1;
}

// A group or material name: the rest of the line, trimmed; false when it is over-long.
bool StatementName(const Line& line, std::string& name) {
  name = Trim(line.rest);
  return name.size() <= kObjWordLimit;
}

// Counts the elements, creates the groups and settles their materials. It returns false after
// reporting an over-long word, and also, without a message of its own, when the file has no
// vertices or no triangles.
bool FirstPass(WavefrontModel& model, LineReader& in) {
  ModelGroup* group = FindOrAddGroup(model, "default");
  int32_t material = -1;
  bool grouped = false;
  int32_t vertices = 0, normals = 0, texcoords = 0, triangles = 0;
  Line line;
  while (in.Next(line)) {
    if (line.words.empty()) continue;
    const std::string_view first = line.words[0];
    const char c = first[0];
    if (c != 'f' && c != 'g' && c != 'm' && c != 'u' && c != 'v') continue;  // comments and the rest
    if (!WordsFit(line, kObjWordLimit)) {
      ReportLongWord(model.pathname, in.Number(), kObjWordLimit);
      return false;
    }
    std::string name;
    switch (c) {
      case 'v':
        if (first == "v") ++vertices;
        else if (first == "vn") ++normals;
        else if (first == "vt") ++texcoords;
        break;
      case 'f': {
        FaceForm form;
        const size_t corners = FaceCorners(line, form).size();
        if (corners >= 3) {
          // A face is later cut into a fan, so n corners give n - 2 triangles: a quad adds 2, a
          // pentagon 3.
          triangles += int32_t(corners - 2);
          group->numtriangles += int32_t(corners - 2);
        }
        break;
      }
      case 'g':
        StatementName(line, name);
        grouped = true;
        if (!name.empty()) {
          // The groups are held by pointer, so one already in use stays at its address when
          // another is inserted in front of it.
          group = FindOrAddGroup(model, name);
          // A new group takes over the material in force. With -1 there is none, and the group
          // keeps the number FindOrAddGroup gave it.
          if (material != -1) group->material = material;
        }
        break;
      case 'm': {
        const size_t n = line.words.size();
        if (n < 2) break;
        model.mtllibname = std::string(line.words[n >= 3 ? 2 : 1]);
        // The library has to be loaded before the u lines that name its materials, because
        // FindMaterial searches what is present at that moment. A library that cannot be read does
        // not stop the model from loading.
        ReadMaterialLibrary(model, model.mtllibname);
        break;
      }
      case 'u':
        StatementName(line, name);
        // Until the first g line, each new u name opens a group of its own, so faces are split by
        // material. After a g line the u lines only change the material of the current group.
        // SecondPass repeats this rule to send faces to the same groups.
        if (!grouped) group = FindOrAddGroup(model, name);
        material = FindMaterial(model, name);
        if (material != -1) group->material = material;
        break;
      default:
        break;
    }
  }
  model.numvertices = vertices;
  model.numnormals = normals;
  model.numtexcoords = texcoords;
  model.numtriangles = triangles;

  // The group made first ("default") is the last of the list; it goes when it got no faces.
  if (!model.groups.empty() && model.groups.back()->numtriangles == 0) model.groups.pop_back();
  for (auto& g : model.groups) {
    // From here numtriangles changes its meaning from a count to the fill position of the second
    // pass, and the size of triangles takes over as the limit.
    g->triangles.assign(size_t(g->numtriangles), 0);
    g->numtriangles = 0;
  }
  if (model.numvertices == 0 || model.numtriangles == 0 || model.groups.empty()) return false;

  // Without a library there is one default layer per group. The starting material numbers stay
  // below the number of groups, so each of them finds a layer.
  if (model.materials.empty())
    for (size_t i = 0; i < model.groups.size(); ++i) {
      model.materials.push_back(std::make_unique<SurfaceLayer>());
      model.materials.back()->name = "default";
    }
  // Every group gets a unit of its own, in group order, copied from the unit it named.
  std::vector<std::unique_ptr<SurfaceLayer>> units;
  for (size_t i = 0; i < model.groups.size(); ++i) {
    ModelGroup& g = *model.groups[i];
    const int32_t named = g.material;
    if (named >= 0 && named < model.NumMaterials()) units.push_back(CopyChain(*model.materials[size_t(named)]));
    else units.push_back(std::make_unique<SurfaceLayer>());
    // From now on a group's material number equals its position in the list. Two groups that named
    // the same unit have separate copies, so a change to one does not show on the other.
    g.material = int32_t(i);
  }
  model.materials = std::move(units);
  model.shininess = 64.0f;
  return true;
}

void ReportBadIndex(const std::string& path, int line, const char* what, int32_t value) {
  char text[512];
  std::snprintf(text, sizeof text, "Line %d of \"%.400s\": %s index %d is out of range.", line, path.c_str(), what,
                int(value));
  AskUser(text, kObjCaption, MB_OK | MB_ICONERROR);
}

bool SecondPass(WavefrontModel& model, LineReader& in) {
  ModelGroup* group = FindGroup(model, "default");
  if (!group) group = model.groups.front().get();
  bool grouped = false;
  int32_t vertices = 0, normals = 0, texcoords = 0, triangles = 0;
  Line line;
  while (in.Next(line)) {
    if (line.words.empty()) continue;
    const std::string_view first = line.words[0];
    const char c = first[0];
    std::string name;
    if (c == 'v') {
      float* out = nullptr;
      int n = 3;
      // The count is raised before it is used, so the first vertex lands in slot 1, at floats 3 to
      // 5, and slot 0 stays zero.
      if (first == "v" && vertices < model.numvertices) out = &model.vertices[size_t(3 * ++vertices)];
      else if (first == "vn" && normals < model.numnormals) out = &model.normals[size_t(3 * ++normals)];
      else if (first == "vt" && texcoords < model.numtexcoords) {
        out = &model.texcoords[size_t(2 * ++texcoords)];
        n = 2;
      }
      // Other words that begin with v leave out null and are passed over. Components missing from
      // the line are read as 0.
      for (int i = 0; out && i < n; ++i) out[i] = ReadFloat(line, size_t(i) + 1);
    } else if (c == 'f') {
      FaceForm form;
      std::vector<Corner> corners = FaceCorners(line, form);
      for (Corner& k : corners) {
        // Indices are resolved when the face is read, because a negative one counts back from the
        // elements above this line. The value is replaced in place, so the message shows the
        // resolved number.
        if (!ResolveIndex(k.v, vertices, model.numvertices)) {
          ReportBadIndex(model.pathname, in.Number(), "vertex", k.v);
          return false;
        }
        if ((form == FaceForm::vt || form == FaceForm::vtn) && !ResolveIndex(k.t, texcoords, model.numtexcoords)) {
          ReportBadIndex(model.pathname, in.Number(), "texture coordinate", k.t);
          return false;
        }
        if ((form == FaceForm::vn || form == FaceForm::vtn) && !ResolveIndex(k.n, normals, model.numnormals)) {
          ReportBadIndex(model.pathname, in.Number(), "normal", k.n);
          return false;
        }
      }
      for (size_t k = 2; k < corners.size(); ++k) {
        if (triangles >= model.numtriangles || group->numtriangles >= int32_t(group->triangles.size())) return false;
        ModelTriangle& t = model.triangles[size_t(triangles)];
        // The fan shares the first corner: a quad 1 2 3 4 gives the triangles 1 2 3 and 1 3 4,
        // with the winding of the face kept.
        const Corner* fan[3] = {&corners[0], &corners[k - 1], &corners[k]};
        for (int i = 0; i < 3; ++i) {
          t.vindices[i] = fan[i]->v;
          t.tindices[i] = fan[i]->t;
          t.nindices[i] = fan[i]->n;
        }
        // The group stores the triangle's 0-based number in model.triangles, and both fill
        // positions move on together.
        group->triangles[size_t(group->numtriangles++)] = triangles++;
      }
    } else if (c == 'g') {
      StatementName(line, name);
      grouped = true;
      // A name without a group, such as that of a bare g line, leaves the current group in place,
      // as the first pass did.
      if (ModelGroup* g = FindGroup(model, name)) group = g;
    } else if (c == 'u') {
      StatementName(line, name);
      if (!grouped)
        if (ModelGroup* g = FindGroup(model, name)) group = g;
    }
  }
  return true;
}

}  // namespace

std::string ResolveModelFileName(const std::string& modelPath, const std::string& name) {
  return ResolveModelFile(DirectoryOf(modelPath), name);
}

// ---- layers ----

SurfaceLayer::SurfaceLayer() = default;
// Moving next out of a layer empties it before that layer is deleted, so each nested destructor
// finds no chain to follow.
SurfaceLayer::~SurfaceLayer() {
  // Unlink iteratively so that long chains do not recurse.
  std::unique_ptr<SurfaceLayer> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

// Copies the settings and leaves out the links next and prev as well as movie, movieTexture,
// texture and poolTexture, so the copy has no loaded image of its own yet. A new setting has to be
// added here or the per-group copies lose it.
void SurfaceLayer::CopySettings(const SurfaceLayer& from) {
  name = from.name;
  std::copy(std::begin(from.diffuse), std::end(from.diffuse), diffuse);
  std::copy(std::begin(from.ambient), std::end(from.ambient), ambient);
  std::copy(std::begin(from.specular), std::end(from.specular), specular);
  std::copy(std::begin(from.emissive), std::end(from.emissive), emissive);
  shininess = from.shininess;
  modulate = from.modulate;
  textureKind = from.textureKind;
  components = from.components;
  rgbOrder = from.rgbOrder;
  textureFile = from.textureFile;
  textureEnabled = from.textureEnabled;
  scaleS = from.scaleS;
  scaleT = from.scaleT;
  factors[0] = from.factors[0];
  factors[1] = from.factors[1];
  offsetS = from.offsetS;
  offsetT = from.offsetT;
  rotation = from.rotation;
  textureTransparency = from.textureTransparency;
  extraFlag = from.extraFlag;
  wrapMode = from.wrapMode;
  texGenMode = from.texGenMode;
  flipH = from.flipH;
  flipV = from.flipV;
  method = from.method;
  anchors = from.anchors;
  drawingCase = from.drawingCase;
  auxTexts = from.auxTexts;
  auxInts[0] = from.auxInts[0];
  auxInts[1] = from.auxInts[1];
  marker = from.marker;
}

// A movie goes before a loaded texture, and the pool texture is asked when neither is set.
GLuint SurfaceLayer::GLTexture() const {
  if (movie) return movieTexture;
  if (texture) return texture->id;
  return poolTexture.GetTextureId();
}

int32_t CountLayers(const SurfaceLayer* first) {
  int32_t n = 0;
  for (; first; first = first->next.get()) ++n;
  return n;
}

// ---- the reader ----

ModelPtr ReadObjFile(const std::string& path) {
  LineReader in;
  if (!in.Open(path)) {
    AskUser("Error opening .OBJ file: can't open \"" + path + "\".", kObjCaption, MB_OK | MB_ICONERROR);
    return nullptr;
  }
  ModelPtr model = NewModel(path);
  if (!FirstPass(*model, in)) return nullptr;
  // One extra element makes room for the unused slot 0, so 8 vertices take 27 floats. The sizes
  // come from the first pass and must be set before the second one writes.
  model->vertices.assign(size_t(model->numvertices + 1) * 3, 0.0f);
  model->triangles.assign(size_t(model->numtriangles), ModelTriangle{});
  // Normals and texture coordinates stay empty when the file has none, and their counts of 0 tell
  // later code so.
  if (model->numnormals) model->normals.assign(size_t(model->numnormals + 1) * 3, 0.0f);
  if (model->numtexcoords) model->texcoords.assign(size_t(model->numtexcoords + 1) * 2, 0.0f);
  in.Rewind();
  if (!SecondPass(*model, in)) return nullptr;
  return model;
}

bool ReadMaterialLibrary(WavefrontModel& model, const std::string& name) {
  const std::string dir = DirectoryOf(model.pathname);
  const std::string path = ResolveModelFile(dir, name);
  LineReader in;
  if (path.empty() || !in.Open(path)) {
    AskUser("Error opening .MTL file: can't open \"" + path + "\".", kObjCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  // Starts at 1 for the default unit that receives settings placed before the first n line. The
  // units are all made in advance, and the second walk just moves current through them.
  size_t count = 1;
  Line line;
  while (in.Next(line))
    if (!line.words.empty() && line.words[0][0] == 'n') ++count;
  std::vector<std::unique_ptr<SurfaceLayer>> units;
  for (size_t i = 0; i < count; ++i) units.push_back(std::make_unique<SurfaceLayer>());
  units[0]->name = "default";
  // Texture names are taken from the folder of the library, which need not be the folder of the
  // model.
  const std::string textureDir = DirectoryOf(path);
  size_t current = 0;
  in.Rewind();
  while (in.Next(line)) {
    if (line.words.empty()) continue;
    const std::string_view first = line.words[0];
    const char c = first[0];
    if (c != 'K' && c != 'N' && c != 'd' && c != 'm' && c != 'n') continue;
    if (!WordsFit(line, kMtlWordLimit)) {
      ReportLongWord(path, in.Number(), kMtlWordLimit);
      return false;
    }
    SurfaceLayer& unit = *units[current];
    if (c == 'K' && first.size() > 1 && (first[1] == 'a' || first[1] == 'd' || first[1] == 's')) {
      float* colour = first[1] == 'a' ? unit.ambient : first[1] == 'd' ? unit.diffuse : unit.specular;
      for (int i = 0; i < 3; ++i) colour[i] = ReadFloat(line, size_t(i) + 1);
    } else if (c == 'N' && first.size() > 1 && first[1] == 's') {
      // Maps the file's range of 0 to 1000 onto 0 to 128, the range OpenGL accepts for shininess:
      // 250 becomes 32.
      unit.shininess = ReadFloat(line, 1) * 0.001f * 128.0f;
    } else if (c == 'd') {
      // The value goes into the fourth diffuse component, the alpha, which a Kd line leaves alone,
      // so the two may come in either order.
      unit.diffuse[3] = ReadFloat(line, 1);
    } else if (first == "map_Kd") {
      if (line.words.size() > 1) {
        const std::string file = ResolveModelFile(textureDir, std::string(line.words[1]));
        if (!file.empty() && file.size() <= kTexturePathLimit) unit.textureFile = file;
      }
    } else if (c == 'n') {
      if (current + 1 < units.size()) {
        ++current;
        const size_t n = line.words.size();
        units[current]->name = n >= 3 ? std::string(line.words[2]) : n == 2 ? std::string(line.words[1]) : "";
      }
    }
  }
  // The model's materials are replaced only here, after the whole library was read. The early
  // returns above leave the former ones untouched.
  model.materials = std::move(units);
  return true;
}

// Names are unique because an existing group is returned as it is. New groups go to the front,
// which keeps the oldest at the back, where FirstPass looks for "default". The starting material
// number trails the group count: the first two groups get 0, the third gets 1.
ModelGroup* FindOrAddGroup(WavefrontModel& model, const std::string& name) {
  if (ModelGroup* g = FindGroup(model, name)) return g;
  auto group = std::make_unique<ModelGroup>();
  group->name = name;
  group->mode = GL_TRIANGLES;
  group->material = std::max<int32_t>(model.NumGroups() - 1, 0);
  ModelGroup* added = group.get();
  model.groups.insert(model.groups.begin(), std::move(group));
  return added;
}

// ---- operations ----

bool CheckModelIndices(const WavefrontModel& model) {
  // An empty model is the one case that returns false. Wrong indices are reported once per kind
  // and the answer is still true, so true does not vouch for the indices.
  if (model.triangles.empty() || model.numtriangles == 0 || model.vertices.empty() || model.numvertices == 0) {
    AskUser("3D model doesn't have triangles", kCheckCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  bool vertexWarned = false, normalWarned = false;
  for (const auto& g : model.groups)
    for (int32_t i = 0; i < g->numtriangles && i < int32_t(g->triangles.size()); ++i) {
      const int32_t t = g->triangles[size_t(i)];
      if (t < 0 || t >= model.numtriangles) continue;
      const ModelTriangle& tri = model.triangles[size_t(t)];
      for (int k = 0; k < 3; ++k) {
        if (!vertexWarned && (tri.vindices[k] <= 0 || tri.vindices[k] > model.numvertices)) {
          AskUser("Wrong vertex index", kCheckCaption, MB_OK | MB_ICONWARNING);
          vertexWarned = true;
        }
        if (model.numnormals && !normalWarned && (tri.nindices[k] <= 0 || tri.nindices[k] > model.numnormals)) {
          AskUser("Wrong normal index", kCheckCaption, MB_OK | MB_ICONWARNING);
          normalWarned = true;
        }
      }
    }
  return true;
}

namespace {
// The length is worked out in double so that squares of large or tiny floats keep their value. A
// zero vector stays zero instead of turning into NaN.
void Normalize(float v[3]) {
  const double l = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (l == 0.0) {
    v[0] = v[1] = v[2] = 0.0f;
    return;
  }
  for (int i = 0; i < 3; ++i) v[i] = float(v[i] / l);
}
}  // namespace

void BuildFacetNormals(WavefrontModel& model) {
  model.facetnorms.assign(size_t(model.numtriangles + 1) * 3, 0.0f);
  model.numfacetnorms = model.numtriangles;
  for (int32_t i = 0; i < model.numtriangles; ++i) {
    ModelTriangle& t = model.triangles[size_t(i)];
    // Facet normals are numbered from 1, so triangle 0 uses slot 1. The number is set even for a
    // triangle with bad vertex indices, whose normal stays zero.
    t.findex = i + 1;
    bool valid = true;
    for (int k = 0; k < 3; ++k) valid = valid && t.vindices[k] >= 1 && t.vindices[k] <= model.numvertices;
    if (!valid) continue;
    const float* a = &model.vertices[size_t(3 * t.vindices[0])];
    const float* b = &model.vertices[size_t(3 * t.vindices[1])];
    const float* c = &model.vertices[size_t(3 * t.vindices[2])];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The normal is the cross product of the two edges leaving the first corner: (0,0,0), (1,0,0),
    // (0,1,0) gives (0,0,1), so it points to the side from which the corners run
    // counter-clockwise.
    float* n = &model.facetnorms[size_t(3 * (i + 1))];
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    Normalize(n);
  }
}

// Smooths across edges up to angle, in degrees. At each vertex the first corner without a normal
// becomes the seed, and the free corners whose facets lie within the angle of it share one
// averaged normal; this repeats until none is free. A cube at 60 degrees has c near 0.5 and facet
// dots of 0, so its 8 vertices get 3 normals each, 24 in all.
void BuildVertexNormals(WavefrontModel& model, float angle) {
  for (ModelTriangle& t : model.triangles) t.nindices[0] = t.nindices[1] = t.nindices[2] = 0;
  const double c = std::cos(double(angle) * 0.0174532925);
  // Room for the worst case, one normal per triangle corner, plus slot 0. The array is cut to the
  // number made at the end.
  model.normals.assign(size_t(3 * int64_t(model.numtriangles) + 1) * 3, 0.0f);
  if (model.facetnorms.size() < size_t(model.numtriangles + 1) * 3) BuildFacetNormals(model);
  struct Use {
    int32_t triangle;
    int32_t corner;
  };
  std::vector<std::vector<Use>> uses(size_t(model.numvertices + 1));
  for (int32_t i = 0; i < model.numtriangles; ++i)
    for (int k = 0; k < 3; ++k) {
      const int32_t v = model.triangles[size_t(i)].vindices[k];
      if (v >= 1 && v <= model.numvertices) uses[size_t(v)].push_back({i, k});
    }
  int32_t made = 0;
  for (int32_t v = 1; v <= model.numvertices; ++v) {
    std::vector<Use>& list = uses[size_t(v)];
    for (;;) {
      const Use* seed = nullptr;
      for (const Use& u : list)
        if (model.triangles[size_t(u.triangle)].nindices[u.corner] == 0) {
          seed = &u;
          break;
        }
      if (!seed) break;
      const float* sn = &model.facetnorms[size_t(3 * model.triangles[size_t(seed->triangle)].findex)];
      float sum[3] = {0, 0, 0};
      std::vector<const Use*> summed;
      for (const Use& u : list) {
        ModelTriangle& t = model.triangles[size_t(u.triangle)];
        if (t.nindices[u.corner] != 0) continue;
        const float* fn = &model.facetnorms[size_t(3 * t.findex)];
        const double dot = double(fn[0]) * sn[0] + double(fn[1]) * sn[1] + double(fn[2]) * sn[2];
        // The seed is always accepted, even with a zero facet normal whose dot is 0. Otherwise its
        // corner would stay free and the loop would never end. The small tolerance lets in facets
        // that sit on the limit and miss it by rounding.
        if (&u == seed || dot > c || std::fabs(dot - c) <= 1.1920929e-7) {
          for (int i = 0; i < 3; ++i) sum[i] += fn[i];
          summed.push_back(&u);
        }
      }
      Normalize(sum);
      ++made;
      std::copy(sum, sum + 3, &model.normals[size_t(3 * made)]);
      for (const Use* u : summed) model.triangles[size_t(u->triangle)].nindices[u->corner] = made;
    }
  }
  model.numnormals = made;
  model.normals.resize(size_t(made + 1) * 3);
  model.normals.shrink_to_fit();
}

void ModelDimensions(const WavefrontModel& model, float dimensions[3]) {
  dimensions[0] = dimensions[1] = dimensions[2] = 0.0f;
  if (model.numvertices < 1 || model.vertices.size() < size_t(model.numvertices + 1) * 3) return;
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) lo[i] = hi[i] = model.vertices[size_t(3 + i)];
  for (int32_t v = 1; v <= model.numvertices; ++v)
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], model.vertices[size_t(3 * v + i)]);
      hi[i] = std::max(hi[i], model.vertices[size_t(3 * v + i)]);
    }
  for (int i = 0; i < 3; ++i) dimensions[i] = std::fabs(hi[i]) + std::fabs(lo[i]);
}

// Fills bounds as low and high pairs: x in 0 and 1, y in 2 and 3, z in 4 and 5. Without vertices
// it returns false and leaves the array unwritten.
bool ModelBounds(const WavefrontModel& model, float bounds[6]) {
  if (model.numvertices < 1 || model.vertices.size() < size_t(model.numvertices + 1) * 3) return false;
  for (int i = 0; i < 3; ++i) bounds[i * 2] = bounds[i * 2 + 1] = model.vertices[size_t(3 + i)];
  for (int32_t v = 1; v <= model.numvertices; ++v)
    for (int i = 0; i < 3; ++i) {
      bounds[i * 2] = std::min(bounds[i * 2], model.vertices[size_t(3 * v + i)]);
      bounds[i * 2 + 1] = std::max(bounds[i * 2 + 1], model.vertices[size_t(3 * v + i)]);
    }
  return true;
}

// Moves the centre of the box to the origin and scales the axes alike, so proportions and facet
// normals keep their directions. With x from -2 to 6 as the largest extent, the centre is 2 and
// the scale 0.25, and x then runs from -1 to 1. The scale is returned, or 1 when nothing was done.
float UnitizeModel(WavefrontModel& model) {
  if (model.numvertices < 1 || model.vertices.size() < size_t(model.numvertices + 1) * 3) return 1.0f;
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) lo[i] = hi[i] = model.vertices[size_t(3 + i)];
  for (int32_t v = 1; v <= model.numvertices; ++v)
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], model.vertices[size_t(3 * v + i)]);
      hi[i] = std::max(hi[i], model.vertices[size_t(3 * v + i)]);
    }
  float extent = 0.0f, centre[3];
  for (int i = 0; i < 3; ++i) {
    centre[i] = (hi[i] + lo[i]) / 2.0f;
    extent = std::max(extent, std::fabs(hi[i]) + std::fabs(lo[i]));
  }
  // A model whose vertices all sit at the origin has an extent of 0 and is left at its size
  // instead of being divided by zero.
  const float scale = extent > 0.0f ? 2.0f / extent : 1.0f;
  for (int32_t v = 1; v <= model.numvertices; ++v)
    for (int i = 0; i < 3; ++i) {
      float& x = model.vertices[size_t(3 * v + i)];
      x = (x - centre[i]) * scale;
    }
  return scale;
}

void LinearTextureCoords(WavefrontModel& model) {
  float d[3];
  ModelDimensions(model, d);
  const float largest = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
  const float k = largest > 0.0f ? 2.0f / largest : 1.0f;
  model.texcoords.assign(size_t(model.numvertices + 1) * 2, 0.0f);
  model.numtexcoords = model.numvertices;
  for (int32_t v = 1; v <= model.numvertices; ++v) {
    const float* p = &model.vertices[size_t(3 * v)];
    // Projects along y, so s comes from x and t from z. With x from -2 to 2 as the largest
    // dimension k is 0.5, and x values of -2, 0 and 2 give 0, 0.5 and 1.
    model.texcoords[size_t(2 * v)] = (k * p[0] + 1.0f) / 2.0f;
    model.texcoords[size_t(2 * v + 1)] = (k * p[2] + 1.0f) / 2.0f;
  }
  for (const auto& g : model.groups)
    for (int32_t i = 0; i < g->numtriangles && i < int32_t(g->triangles.size()); ++i) {
      const int32_t t = g->triangles[size_t(i)];
      if (t < 0 || t >= model.numtriangles) continue;
      ModelTriangle& tri = model.triangles[size_t(t)];
      // There is now one texture coordinate per vertex, so the vertex numbers serve as texture
      // numbers and replace those from the file.
      for (int c = 0; c < 3; ++c) tri.tindices[c] = tri.vindices[c];
    }
}

ModelPtr NewModel(const std::string& path) {
  ModelPtr model(new WavefrontModel());
  model->pathname = path;
  model->shininess = 64.0f;
  return model;
}

// Deletes the model whatever the flags are; they choose the clean-up done beforehand, bit 1 for
// textures and materials and bit 2 for the layer counts. The pointer must not be used afterwards.
void FreeModel(WavefrontModel* model, uint32_t flags) {
  if (!model) return;
  if (flags & 1) {
    // The textures have to be released while the layers that refer to them still exist, so this
    // comes before the clear.
    ReleaseModelTextures(*model);
    model->materials.clear();
  }
  if (flags & 2) model->layerCounts.clear();
  delete model;
}

void WavefrontModelDeleter::operator()(WavefrontModel* model) const { FreeModel(model, 3); }

// Picks a nearby power of two from 32 to 2048, switching at the midpoint: 47 gives 32 and 48 gives
// 64. The result may be smaller than size, so the picture has to be scaled to it.
int32_t PickPowerOfTwoSize(int32_t size, int32_t limit) {
  int32_t result;
  if (size <= 47) result = 32;
  else if (size <= 95) result = 64;
  else if (size <= 191) result = 128;
  else if (size <= 383) result = 256;
  else if (size <= 767) result = 512;
  else if (size <= 1535) result = 1024;
  else result = 2048;
  // Halving keeps the result a power of two under a limit that is not one: size 1000 with limit
  // 700 goes from 1024 to 512. Raising the limit to at least 1 keeps the result from reaching 0.
  if (limit < 1) limit = 1;
  while (result > limit && result > 1) result /= 2;
  return result;
}

}  // namespace kesto
