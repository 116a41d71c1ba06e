#include "scripting/MessagePropertyFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Archive.h"
#include "platform/Guid.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/PropertyManager.h"

namespace kesto {

namespace {
constexpr const char* kSectionTrailerGuid = "{BDBAF840-5834-4B91-93FE-36B4A2EF3474}";
constexpr uint16_t kSectionVersion = 1;
constexpr size_t kFlagBytes = 10;
constexpr size_t kGuidBytes = 16;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool GuidBytes(const std::string& text, uint8_t out[kGuidBytes]) {
  GUID g;
  if (!GuidFromString(text, &g)) return false;
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(g.Data1 >> (8 * i));
  out[4] = uint8_t(g.Data2);
  out[5] = uint8_t(g.Data2 >> 8);
  out[6] = uint8_t(g.Data3);
  out[7] = uint8_t(g.Data3 >> 8);
  std::memcpy(out + 8, g.Data4, 8);
  return true;
}

void PutWord(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t Word(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

bool ReadAt(std::FILE* f, uint64_t offset, void* buffer, size_t count) {
  if (std::fseek(f, long(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, count, f) == count;
}
}  // namespace

bool MessageSections::Append(const std::string& path, const std::string& guid, const std::vector<uint8_t>& payload) {
  uint8_t tag[kGuidBytes], trailer[kGuidBytes];
  if (!GuidBytes(guid, tag) || !GuidBytes(kSectionTrailerGuid, trailer)) return false;
  FilePtr f(std::fopen(path.c_str(), "ab"));
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  const long start = std::ftell(f.get());
  const uint64_t total = uint64_t(start) + 52 + payload.size();
  if (start < 0 || total > UINT32_MAX) return false;
  std::vector<uint8_t> bytes(tag, tag + kGuidBytes);
  PutWord(bytes, kSectionVersion, 2);
  bytes.insert(bytes.end(), kFlagBytes, 0);  // no password: the payload is plain
  PutWord(bytes, uint32_t(payload.size()), 4);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  PutWord(bytes, uint32_t(start), 4);
  bytes.insert(bytes.end(), trailer, trailer + kGuidBytes);
  return std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() && std::fflush(f.get()) == 0;
}

std::optional<std::vector<uint8_t>> MessageSections::Find(const std::string& path, const std::string& guid) {
  uint8_t wanted[kGuidBytes], trailer[kGuidBytes];
  if (!GuidBytes(guid, wanted) || !GuidBytes(kSectionTrailerGuid, trailer)) return std::nullopt;
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(f.get());
  if (size < 0) return std::nullopt;
  uint64_t end = uint64_t(size);
  // Each step moves the end back to a section's start, so the walk always ends.
  while (end >= 20 + 4 + 4 + kGuidBytes) {
    uint8_t tail[4 + kGuidBytes];
    if (!ReadAt(f.get(), end - sizeof tail, tail, sizeof tail)) return std::nullopt;
    if (std::memcmp(tail + 4, trailer, kGuidBytes) != 0) return std::nullopt;
    const uint64_t start = Word(tail, 4);
    if (start + kGuidBytes + 4 + 4 + kGuidBytes > end) return std::nullopt;
    uint8_t head[kGuidBytes + 2 + kFlagBytes + 4];
    const size_t headBytes = std::min<uint64_t>(sizeof head, end - start);
    std::memset(head, 0, sizeof head);
    if (!ReadAt(f.get(), start, head, headBytes)) return std::nullopt;
    const bool current = Word(head + kGuidBytes, 2) == kSectionVersion;
    const size_t lengthAt = current ? kGuidBytes + 2 + kFlagBytes : kGuidBytes;
    const uint64_t length = Word(head + lengthAt, 4);
    const uint64_t payloadAt = start + lengthAt + 4;
    if (payloadAt + length + 4 + kGuidBytes != end) return std::nullopt;
    if (std::memcmp(head, wanted, kGuidBytes) == 0) {
      std::vector<uint8_t> payload(length);
      if (length && !ReadAt(f.get(), payloadAt, payload.data(), length)) return std::nullopt;
      return payload;
    }
    end = start;
  }
  return std::nullopt;
}

void LoadPropertiesFromFile(CPropertyManager& manager, const std::string& path) {
  if (manager.containers.Count() != 0) return;
  std::optional<std::vector<uint8_t>> payload = MessageSections::Find(path, kPropertySectionGuid);
  if (!payload) return;
  MemoryStream stream(*payload);
  Archive ar(stream, Archive::load);
  manager.SerializeContainers(ar, true);
}

bool SavePropertiesToFile(CPropertyManager& manager, const std::string& path) {
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    manager.SerializeContainers(ar, true);
    ar.Flush();
  }
  return MessageSections::Append(path, kPropertySectionGuid, stream.Bytes());
}

void CScenePropertyScene::ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>& fn) {
  if (!m_scene) return;
  for (CNode* n = m_scene->GetNextNode(nullptr); n; n = m_scene->GetNextNode(n))
    if (CPrimitive* e = n->GetPrimitive()) fn(e, nullptr);
}

}  // namespace kesto
