/*
 * Stores a matrix of any size in one vector, row after row, with checked element access and
 * checked multiplication. The operators test the sizes and then share Product, which builds its
 * result in a new matrix.
 */
#pragma once
// A small dense matrix of the device layer's matrix math. Range and size errors raise matrix_error.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

class matrix_error : public std::logic_error {
public:
  explicit matrix_error(const std::string& what) : std::logic_error(what) {}
};

template <class T>
class matrixT {
public:
  matrixT(size_t rows = 0, size_t cols = 0) : m_rows(rows), m_cols(cols), m_data(rows * cols, T(0)) {}

  size_t RowNo() const { return m_rows; }
  size_t ColNo() const { return m_cols; }

  T& operator()(size_t row, size_t col) {
    Check(row, col);
    // Row-major: in a matrix with 3 columns, element (1, 2) is at 1 * 3 + 2 = 5.
    return m_data[row * m_cols + col];
  }
  const T& operator()(size_t row, size_t col) const {
    Check(row, col);
    return m_data[row * m_cols + col];
  }

  friend matrixT operator*(const matrixT& a, const matrixT& b) {
    if (a.m_cols != b.m_rows) throw matrix_error("matrixT::operator*: Inconsistent matrix size in multiplication!");
    return Product(a, b);
  }
  // The shape may change: 2x3 times 3x4 leaves this matrix 2x4. Multiplying a square matrix by
  // itself works, because Product finishes before the assignment.
  matrixT& operator*=(const matrixT& b) {
    if (m_cols != b.m_rows) throw matrix_error("matrixT::operator*= : Inconsistance matrix size in multiplication!");
    *this = Product(*this, b);
    return *this;
  }
  // The divisor is passed by value, so dividing by one of the matrix's own elements keeps the same
  // divisor throughout.
  matrixT& operator/=(T value) {
    for (T& e : m_data) e /= value;
    return *this;
  }
  friend matrixT operator/(matrixT m, T value) { return m /= value; }

  // Square with the smaller of the two sizes, set to the identity.
  void Unit() {
    const size_t n = std::min(m_rows, m_cols);
    Resize(n, n);
    // Needed because Resize keeps the overlapping old values. A 2x3 matrix becomes 2x2 and is then
    // cleared before the diagonal is set.
    Null();
    for (size_t i = 0; i < n; ++i) m_data[i * n + i] = T(1);
  }
  void Null() { std::fill(m_data.begin(), m_data.end(), T(0)); }
  void Resize(size_t rows, size_t cols) {
    // Built aside because a new column count moves the elements: going from 2 to 3 columns,
    // element (1, 0) moves from index 2 to 3. Added cells are zero.
    std::vector<T> data(rows * cols, T(0));
    for (size_t r = 0; r < std::min(rows, m_rows); ++r)
      for (size_t c = 0; c < std::min(cols, m_cols); ++c) data[r * cols + c] = m_data[r * m_cols + c];
    m_rows = rows;
    m_cols = cols;
    m_data.swap(data);
  }
  // Square root of the sum of squared elements; 3 and 4 give 5, an empty matrix gives 0.
  T Norm() const {
    T sum = T(0);
    for (const T& e : m_data) sum += e * e;
    return std::sqrt(sum);
  }

private:
  void Check(size_t row, size_t col) const {
    if (row >= m_rows || col >= m_cols) throw matrix_error("matrixT::operator(): Index out of range!");
  }
  // Does not check sizes; callers must make sure that a's columns equal b's rows.
  static matrixT Product(const matrixT& a, const matrixT& b) {
    matrixT out(a.m_rows, b.m_cols);
    for (size_t r = 0; r < a.m_rows; ++r)
      for (size_t c = 0; c < b.m_cols; ++c) {
        T sum = T(0);
        for (size_t k = 0; k < a.m_cols; ++k) sum += a.m_data[r * a.m_cols + k] * b.m_data[k * b.m_cols + c];
        out.m_data[r * out.m_cols + c] = sum;
      }
    return out;
  }

  size_t m_rows;
  size_t m_cols;
  // Holds m_rows * m_cols elements; whatever changes the sizes must change this too.
  std::vector<T> m_data;
};
