#pragma once
// The 4x4 matrix and 4-element vector of the device layer, and a stack of matrices. Element (r, c)
// is element c*4 + r of a column-major OpenGL array.

#include <memory>
#include <vector>

#include "render_device/MatrixT.h"

class GLVector : public matrixT<double> {
public:
  GLVector(double x = 0, double y = 0, double z = 0, double w = 0);
  double& operator[](size_t i);
  double operator[](size_t i) const;
  static GLVector Cross(const GLVector& a, const GLVector& b);
  double Length() const { return Norm(); }
  // Divided by its length unless that is 0.
  void Normalize();
};

class GLMatrix : public matrixT<double> {
public:
  GLMatrix();
  GLMatrix(const matrixT<double>& m) : matrixT<double>(m) {}

  void SetMatrix(const double* m);
  void GetMatrix(double* out) const;
  void GetMatrix(float* out) const;
  void Origin(float* x, float* y, float* z) const;
  void Transform(float* x, float* y, float* z);

  void Translate(double x, double y, double z);
  void Scale(double x, double y, double z);
  void Rotate(double angle, double x, double y, double z);
  void MultMatrix(const double* m);
  void Ortho(double l, double r, double b, double t, double n, double f);
  void Frustum(double l, double r, double b, double t, double n, double f);
  void Perspective(double fovy, double ratio, double n, double f);
  void LookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy, double uz);
};

class GLMatrixStack {
public:
  GLMatrixStack() { m_stack.push_back(std::make_unique<GLMatrix>()); }
  GLMatrix* Top() { return m_stack.empty() ? nullptr : m_stack.back().get(); }
  const GLMatrix* Top() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
  // On an emptied stack there is nothing to copy: an identity goes on, so the stack is usable again.
  void Push();
  void Pop();
  size_t Depth() const { return m_stack.size(); }

private:
  std::vector<std::unique_ptr<GLMatrix>> m_stack;
};
