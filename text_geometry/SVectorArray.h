#pragma once
// The stored array of single-precision vectors in which meshes keep positions and normals, with an
// optional hash index that gives equal points one shared index while a mesh is built.

#include <memory>

#include "platform/Archive.h"
#include "text_geometry/GrowableArray.h"
#include "text_geometry/SVector.h"

struct CSVectorHashEntry {
  int index = -1;
  CSVectorHashEntry* next = nullptr;  // owned by the chain
};

class CSVectorArray : public kesto::ArchiveObject, private GrowableArray<CSVector> {
  using Base = GrowableArray<CSVector>;

public:
  static constexpr int kHashBuckets = 1000;
  static constexpr UINT kSchema = 2;

  CSVectorArray() : Base(64) {}
  CSVectorArray(const CSVectorArray& other);
  CSVectorArray& operator=(const CSVectorArray& other);
  ~CSVectorArray() override;

  using Base::FreeExtra;
  using Base::GetAt;
  using Base::GetCapacity;
  using Base::GetData;
  using Base::GetElement;
  using Base::GetGrowBy;
  using Base::GetSize;
  using Base::GetUpperBound;
  using Base::SetAt;
  using Base::ElementAt;
  using Base::operator[];
  using Base::Add;
  using Base::SetAtGrow;
  using Base::RemoveAt;
  using Base::SetMaxSize;
  using Base::SizeOf;

  void SetSize(int n, int growBy = -1);
  void RemoveAll() { SetSize(0); }
  void InsertAt(int i, const CSVector& v, int count = 1) { Base::InsertAt(i, v, count); }
  void InsertAt(int i, const CSVectorArray* other) { Base::InsertAt(i, other); }

  // The hash index. Only AddHash keeps it: vectors placed by Add, SetAt or InsertAt are not found.
  int CreateHashTable();
  int DestroyHashTable();
  bool HasHashTable() const { return m_hash != nullptr; }
  int AddHash(const CSVector& v);
  int FindHash(const CSVector& v) const;  // -1 when no equal vector is indexed

  // Record: schema word, signed count, then the vectors (schema 2: full vector records; schema 1:
  // bare x, y, z triples). The hash index is not stored.
  void Serialize(kesto::Archive& ar) override;
  void DeserializeVersion1(kesto::Archive& ar);
  void DeserializeVersion2(kesto::Archive& ar);

  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CSVectorArray; }

private:
  static unsigned Bucket(const CSVector& v);
  int ReadCount(kesto::Archive& ar, size_t elementBytes);

  std::unique_ptr<CSVectorHashEntry*[]> m_hash;
};
