#pragma once
// The contiguous growable array every geometry array is built on: grows by a stored step, keeps its
// capacity when shrinking, and leaves index checks to the caller (0 <= i < size).

#include <algorithm>
#include <cstddef>
#include <memory>

// kSetAtGrowBy: the step SetAtGrow stores before growing, or -1 to keep the array's own.
template <typename T, int kSetAtGrowBy = -1>
class GrowableArray {
public:
  GrowableArray() = default;
  explicit GrowableArray(int growBy) : m_growBy(growBy) {}
  GrowableArray(const GrowableArray& other) : m_growBy(other.m_growBy) { CopyFrom(other); }
  GrowableArray& operator=(const GrowableArray& other) {
    if (this != &other) {
      RemoveAll();
      CopyFrom(other);
    }
    return *this;
  }
  ~GrowableArray() = default;

  int GetSize() const { return m_size; }
  int GetUpperBound() const { return m_size - 1; }
  int GetCapacity() const { return m_capacity; }
  int GetGrowBy() const { return m_growBy; }

  void SetSize(int n, int growBy = -1) {
    if (growBy != -1) m_growBy = growBy;
    if (n < 0) return;  // never a size: ignored rather than taken as "empty"
    if (n == 0) {
      m_data.reset();
      m_size = m_capacity = 0;
      return;
    }
    if (!m_data) {
      m_data.reset(new T[n]);
      m_size = m_capacity = n;
      return;
    }
    if (n <= m_capacity) {
      m_size = n;
      return;
    }
    Reallocate(std::max(n, m_capacity + m_growBy));
    m_size = n;
  }

  // Makes room for n elements plus one step.
  void SetMaxSize(int n) {
    int wanted = n + m_growBy;
    if (wanted >= m_capacity && wanted > 0) Reallocate(wanted);
  }

  void FreeExtra() {
    if (m_size == m_capacity) return;
    if (m_size == 0) {
      m_data.reset();
      m_capacity = 0;
      return;
    }
    Reallocate(m_size);
  }

  void RemoveAll() { SetSize(0); }

  T GetAt(int i) const { return m_data[i]; }
  T operator[](int i) const { return m_data[i]; }
  void SetAt(int i, const T& e) { m_data[i] = e; }
  T& ElementAt(int i) { return m_data[i]; }
  const T& ElementAt(int i) const { return m_data[i]; }
  T* GetElement(int i) { return &m_data[i]; }
  const T* GetElement(int i) const { return &m_data[i]; }
  T& operator[](int i) { return m_data[i]; }
  T* GetData() { return m_data.get(); }
  const T* GetData() const { return m_data.get(); }

  int Add(const T& e) {
    int index = m_size;
    SetAtGrow(index, e);
    return index;
  }

  void SetAtGrow(int i, const T& e) {
    if (i >= m_size) SetSize(i + 1, kSetAtGrowBy);
    m_data[i] = e;
  }

  void InsertAt(int i, const T& e, int count = 1) {
    if (count <= 0 || i < 0) return;
    T value = e;  // e may live in this array
    if (i < m_size) {
      int oldSize = m_size;
      SetSize(m_size + count);
      for (int k = oldSize - 1; k >= i; --k) m_data[k + count] = m_data[k];
    } else {
      SetSize(i + count);
    }
    for (int k = 0; k < count; ++k) m_data[i + k] = value;
  }

  void InsertAt(int i, const GrowableArray* other) {
    if (!other || other->m_size == 0) return;
    GrowableArray copy(*other);  // other may be this array
    InsertAt(i, copy.m_data[0], copy.m_size);
    for (int k = 1; k < copy.m_size; ++k) m_data[i + k] = copy.m_data[k];
  }

  void RemoveAt(int i, int count = 1) {
    if (count <= 0 || i < 0 || i >= m_size) return;
    count = std::min(count, m_size - i);
    for (int k = i + count; k < m_size; ++k) m_data[k - count] = m_data[k];
    m_size -= count;
  }

  // Bytes held: the array itself and its whole buffer.
  size_t SizeOf() const { return sizeof(*this) + size_t(m_capacity) * sizeof(T); }

protected:
  void Reallocate(int capacity) {
    std::unique_ptr<T[]> data(new T[capacity]);
    for (int k = 0; k < m_size; ++k) data[k] = m_data[k];
    m_data = std::move(data);
    m_capacity = capacity;
  }

  void CopyFrom(const GrowableArray& other) {
    SetSize(other.m_size);
    for (int k = 0; k < other.m_size; ++k) m_data[k] = other.m_data[k];
  }

  std::unique_ptr<T[]> m_data;
  int m_size = 0;
  int m_capacity = 0;
  int m_growBy = 0;
};
