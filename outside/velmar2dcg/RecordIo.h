#pragma once
// Little-endian reading and writing of the engine's own records over any archive with IsStoring, Write,
// Read and Remaining. Every read checks the bytes that remain first, so a short or hostile file ends
// in an ArchiveException instead of a huge allocation or a read past its end.

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Archive.h"

namespace recordio {

[[noreturn]] inline void Fail(const char* what) {
  throw kesto::ArchiveException(kesto::ArchiveException::endOfFile, what);
}

template <class Ar>
void Need(Ar& ar, uint64_t bytes) {
  if (ar.Remaining() < bytes) Fail("engine record cut short");
}

template <class Ar, class T>
void Put(Ar& ar, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // the machines we run on are little-endian, as the files are
  ar.Write(b, sizeof(T));
}

template <class T, class Ar>
T Get(Ar& ar) {
  Need(ar, sizeof(T));
  T v;
  ar.Read(&v, sizeof(T));
  return v;
}

// A count of elements that each take at least `minBytes` on file.
template <class Ar>
uint32_t GetCount(Ar& ar, uint32_t minBytes, uint32_t limit) {
  const uint32_t n = Get<uint32_t>(ar);
  if (n > limit) throw kesto::ArchiveException(kesto::ArchiveException::generic, "engine record count out of range");
  Need(ar, uint64_t(n) * minBytes);
  return n;
}

template <class Ar>
void PutText(Ar& ar, const std::string& s) {
  Put<Ar, uint32_t>(ar, uint32_t(s.size()));
  if (!s.empty()) ar.Write(s.data(), s.size());
}

template <class Ar>
std::string GetText(Ar& ar, uint32_t limit) {
  const uint32_t n = GetCount(ar, 1, limit);
  std::string s(n, '\0');
  if (n) ar.Read(s.data(), n);
  return s;
}

template <class Ar>
void PutText16(Ar& ar, const std::u16string& s) {
  Put<Ar, uint32_t>(ar, uint32_t(s.size()));
  for (char16_t c : s) Put<Ar, uint16_t>(ar, uint16_t(c));
}

template <class Ar>
std::u16string GetText16(Ar& ar, uint32_t limit) {
  const uint32_t n = GetCount(ar, 2, limit);
  std::u16string s(n, u'\0');
  for (auto& c : s) c = char16_t(Get<uint16_t>(ar));
  return s;
}

template <class Ar, class T>
void PutRaw(Ar& ar, const T& v) {
  ar.Write(&v, sizeof(T));
}

template <class Ar, class T>
void GetRaw(Ar& ar, T& v) {
  Need(ar, sizeof(T));
  ar.Read(&v, sizeof(T));
}

}  // namespace recordio
