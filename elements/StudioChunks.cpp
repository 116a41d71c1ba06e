/*
 * Rebuilds a chunk file as a new byte vector by walking its tree once from the top chunk. Each
 * container method writes a header with Open, lets Children split its body, passes on the ids it
 * knows and fills in the length with Close; values, names and counted arrays are copied by smaller
 * methods. Ids that no method picks up are dropped, and since lengths are taken from the output,
 * the parents shrink to fit. A broken rule clears the shared m_ok flag, which stops further
 * splitting, and Run then returns nothing, whatever has been written by then.
 */
#include "elements/StudioChunks.h"

#include <algorithm>
#include <cstddef>

namespace kesto {

namespace {

// The chunk ids the program reads.
enum : uint16_t {
  kMainMagic = 0x4D4D, kProjectMagic = 0xC23D, kLibraryMagic = 0x3DAA, kFileVersion = 0x0002,
  kEditorData = 0x3D3D, kMeshVersion = 0x3D3E, kMasterScale = 0x0100,
  kNamedObject = 0x4000, kTriangleObject = 0x4100, kPointArray = 0x4110, kFaceArray = 0x4120,
  kMaterialGroup = 0x4130, kTextureVertices = 0x4140, kMeshMatrix = 0x4160,
  kMaterialEntry = 0xAFFF, kMaterialName = 0xA000, kAmbient = 0xA010, kDiffuse = 0xA020, kSpecular = 0xA030,
  kTransparency = 0xA050, kTextureMap = 0xA200, kMapName = 0xA300, kMapTiling = 0xA351, kMapBlur = 0xA353,
  kMapUScale = 0xA354, kMapVScale = 0xA356, kMapUOffset = 0xA358, kMapVOffset = 0xA35A, kMapAngle = 0xA35C,
  kColourFloat = 0x0010, kColour24 = 0x0011, kLinearColour24 = 0x0012, kLinearColourFloat = 0x0013,
  kPercentInt = 0x0030, kPercentFloat = 0x0031,
};

// A 16-bit id and a 32-bit length, both little-endian. The length counts the header itself, so a
// chunk with an empty body has length 6.
constexpr size_t kHeader = 6;
constexpr size_t kNameLimit = 64;  // the toolkit's name buffers, ending zero included

// Offsets into the input. First makes one only when body <= end, so Size cannot wrap below zero.
struct Chunk {
  uint16_t id;
  size_t body;  // first byte after the header
  size_t end;
  size_t Size() const { return end - body; }
};

class Copier {
public:
  explicit Copier(const std::vector<uint8_t>& in) : m_in(in) {}

  std::optional<std::vector<uint8_t>> Run() {
    // The top chunk has to fit in the file but need not fill it: bytes after its end are ignored,
    // unlike stray bytes inside a container, which Children refuses.
    std::optional<Chunk> top = First(0, m_in.size());
    if (!top || (top->id != kMainMagic && top->id != kProjectMagic && top->id != kLibraryMagic)) return std::nullopt;
    const size_t at = Open(top->id);
    for (const Chunk& c : Children(top->body, top->end)) {
      if (c.id == kFileVersion) Copy(c, 4);
      else if (c.id == kEditorData) EditorData(c);
    }
    Close(at);
    if (!m_ok) return std::nullopt;
    return std::move(m_out);
  }

private:
  uint16_t Word(size_t at) const { return uint16_t(m_in[at] | m_in[at + 1] << 8); }
  uint32_t Dword(size_t at) const { return uint32_t(Word(at)) | uint32_t(Word(at + 2)) << 16; }

  // Needs begin <= end. With 20 bytes left, a length of 5 or 21 gives none and a length of 6 gives
  // an empty body. The lower bound also makes the loop in Children move forward with each chunk,
  // so it ends.
  std::optional<Chunk> First(size_t begin, size_t end) const {
    if (end - begin < kHeader) return std::nullopt;
    const uint32_t length = Dword(begin + 2);
    if (length < kHeader || length > end - begin) return std::nullopt;
    return Chunk{Word(begin), begin + kHeader, begin + length};
  }

  // The chunks that fill [begin, end) exactly; a damaged one refuses the file.
  std::vector<Chunk> Children(size_t begin, size_t end) {
    std::vector<Chunk> chunks;
    while (m_ok && begin < end) {
      std::optional<Chunk> c = First(begin, end);
      if (!c) {
        m_ok = false;
        break;
      }
      chunks.push_back(*c);
      begin = c->end;
    }
    return chunks;
  }

  // The length of a name ended within the chunk and the toolkit's buffer, its zero included; 0 when none.
  size_t NameLength(size_t at, size_t end) const {
    // The limit counts the ending zero: 63 characters and a zero pass, 64 characters give 0. An
    // empty name gives 1, so 0 can only mean that no end was found.
    const size_t limit = std::min(end, at + kNameLimit);
    for (size_t i = at; i < limit; ++i)
      if (m_in[i] == 0) return i - at + 1;
    return 0;
  }

  // The four length bytes stay zero until Close. The result is an offset and not a pointer,
  // because m_out may move in memory as the children are added.
  size_t Open(uint16_t id) {
    const size_t at = m_out.size();
    m_out.insert(m_out.end(), {uint8_t(id), uint8_t(id >> 8), 0, 0, 0, 0});
    return at;
  }
  void Close(size_t at) {
    // To be called once the whole body is written, as the length runs from the header to the
    // present end of the output. A 4-byte body gives 10, stored as 0A 00 00 00.
    const uint32_t length = uint32_t(m_out.size() - at);
    for (int i = 0; i < 4; ++i) m_out[at + 2 + i] = uint8_t(length >> (8 * i));
  }
  void Bytes(size_t from, size_t count) {
    m_out.insert(m_out.end(), m_in.begin() + ptrdiff_t(from), m_in.begin() + ptrdiff_t(from + count));
  }
  // A chunk whose body is a value of at least `size` bytes.
  void Copy(const Chunk& c, size_t size) {
    // The size is a lower bound: a longer body is copied whole.
    if (c.Size() < size) {
      m_ok = false;
      return;
    }
    const size_t at = Open(c.id);
    Bytes(c.body, c.Size());
    Close(at);
  }
  void Name(const Chunk& c) {
    const size_t length = NameLength(c.body, c.end);
    if (length == 0) {
      m_ok = false;
      return;
    }
    // Only the name and its zero are copied; bytes after the zero are dropped.
    const size_t at = Open(c.id);
    Bytes(c.body, length);
    Close(at);
  }

  void EditorData(const Chunk& data) {
    const size_t at = Open(data.id);
    for (const Chunk& c : Children(data.body, data.end)) {
      if (c.id == kMeshVersion || c.id == kMasterScale) Copy(c, 4);
      else if (c.id == kMaterialEntry) Material(c);
      else if (c.id == kNamedObject) NamedObject(c);
    }
    Close(at);
  }

  void Material(const Chunk& material) {
    const size_t at = Open(material.id);
    for (const Chunk& c : Children(material.body, material.end)) {
      if (c.id == kMaterialName) Name(c);
      else if (c.id == kAmbient || c.id == kDiffuse || c.id == kSpecular) Colour(c);
      else if (c.id == kTransparency) Values(c);
      else if (c.id == kTextureMap) TextureMap(c);
    }
    Close(at);
  }

  void Colour(const Chunk& colour) {
    const size_t at = Open(colour.id);
    for (const Chunk& c : Children(colour.body, colour.end)) {
      if (c.id == kColourFloat || c.id == kLinearColourFloat) Copy(c, 12);
      else if (c.id == kColour24 || c.id == kLinearColour24) Copy(c, 3);
    }
    Close(at);
  }

  // A chunk of percentage values.
  void Values(const Chunk& values) {
    const size_t at = Open(values.id);
    for (const Chunk& c : Children(values.body, values.end)) {
      if (c.id == kPercentInt) Copy(c, 2);
      else if (c.id == kPercentFloat) Copy(c, 4);
    }
    Close(at);
  }

  void TextureMap(const Chunk& map) {
    const size_t at = Open(map.id);
    for (const Chunk& c : Children(map.body, map.end)) {
      switch (c.id) {
        case kPercentInt: case kMapTiling: Copy(c, 2); break;
        case kPercentFloat: case kMapBlur: case kMapUScale: case kMapVScale: case kMapUOffset: case kMapVOffset:
        case kMapAngle: Copy(c, 4); break;
        case kMapName: Name(c); break;
        default: break;
      }
    }
    Close(at);
  }

  void NamedObject(const Chunk& object) {
    // The child chunks start right after the name's zero, so the name has to be measured before
    // the body can be split. An object without a triangle mesh is still written, with its name
    // alone.
    const size_t name = NameLength(object.body, object.end);
    if (name == 0) {
      m_ok = false;
      return;
    }
    const size_t at = Open(object.id);
    Bytes(object.body, name);
    for (const Chunk& c : Children(object.body + name, object.end))
      if (c.id == kTriangleObject) Mesh(c);
    Close(at);
  }

  // The toolkit works out every face's normal from its points once the mesh is read: each face must
  // name points of the mesh's one point list.
  void Mesh(const Chunk& mesh) {
    const size_t at = Open(mesh.id);
    int pointLists = 0, faceLists = 0;
    // The face list may come before the point list, so the indices are compared only after all
    // children are seen. With 3 points a highest index of 2 passes and 3 fails. Faces without any
    // point list fail too, as 0 >= 0, while an empty face list needs no points.
    uint32_t points = 0, highestPoint = 0, faces = 0;
    for (const Chunk& c : Children(mesh.body, mesh.end)) {
      if (c.id == kPointArray) {
        ++pointLists;
        points = Counted(c, 12);
      } else if (c.id == kTextureVertices) {
        Counted(c, 8);
      } else if (c.id == kMeshMatrix) {
        Copy(c, 48);
      } else if (c.id == kFaceArray) {
        ++faceLists;
        faces = FaceList(c, &highestPoint);
      }
    }
    if (pointLists > 1 || faceLists > 1 || (faces > 0 && highestPoint >= points)) m_ok = false;
    Close(at);
  }

  // A count and that many entries of `entry` bytes, copied; the count.
  uint32_t Counted(const Chunk& c, size_t entry) {
    // The first test makes the count readable and keeps the subtraction from wrapping. Three
    // entries of 12 bytes need a body of at least 2 + 36 = 38 bytes; anything beyond them is not
    // copied.
    if (c.Size() < 2 || c.Size() - 2 < entry * Word(c.body)) {
      m_ok = false;
      return 0;
    }
    const uint32_t count = Word(c.body);
    const size_t at = Open(c.id);
    Bytes(c.body, 2 + entry * count);
    Close(at);
    return count;
  }

  // Each face takes 8 bytes, of which the first three words are point indices. Sub-chunks follow
  // the last face, so with 2 faces they start 18 bytes into the body. The highest index is only
  // ever raised, so the caller has to start it at 0.
  uint32_t FaceList(const Chunk& list, uint32_t* highestPoint) {
    if (list.Size() < 2 || list.Size() - 2 < 8 * size_t(Word(list.body))) {
      m_ok = false;
      return 0;
    }
    const uint32_t faces = Word(list.body);
    const size_t at = Open(list.id);
    Bytes(list.body, 2 + 8 * size_t(faces));
    for (uint32_t f = 0; f < faces; ++f)
      for (int p = 0; p < 3; ++p) *highestPoint = std::max<uint32_t>(*highestPoint, Word(list.body + 2 + 8 * f + 2 * p));
    for (const Chunk& c : Children(list.body + 2 + 8 * size_t(faces), list.end))
      if (c.id == kMaterialGroup) MaterialGroup(c, faces);
    Close(at);
    return faces;
  }

  // A material's name and the faces it covers, each of the face list.
  void MaterialGroup(const Chunk& group, uint32_t faces) {
    const size_t name = NameLength(group.body, group.end);
    const size_t counted = group.body + name;
    // Halving the bytes that remain counts whole entries only: 7 bytes after the count word hold 3
    // face numbers.
    if (name == 0 || group.end - counted < 2 || (group.end - counted - 2) / 2 < Word(counted)) {
      m_ok = false;
      return;
    }
    const uint32_t count = Word(counted);
    // Face numbers are 0-based: of 12 faces, 11 is the highest allowed. The group is still written
    // after a bad number, since Run throws the output away.
    for (uint32_t i = 0; i < count; ++i)
      if (Word(counted + 2 + 2 * i) >= faces) m_ok = false;
    const size_t at = Open(group.id);
    Bytes(group.body, name + 2 + 2 * size_t(count));
    Close(at);
  }

  const std::vector<uint8_t>& m_in;
  std::vector<uint8_t> m_out;
  // Goes from true to false and never back; m_out is of use only while this is true.
  bool m_ok = true;
};

}  // namespace

std::optional<std::vector<uint8_t>> CheckedStudioChunks(const std::vector<uint8_t>& file) {
  return Copier(file).Run();
}

}  // namespace kesto
