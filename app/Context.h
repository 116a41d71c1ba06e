#pragma once
// The abstract base of every rendering context: eight operations each context supplies, one integer
// attribute, and three capabilities a context has only when it says so.

namespace kesto {

class CContext {
public:
  CContext() = default;
  virtual ~CContext();

  virtual bool Create() = 0;
  virtual void Destroy() = 0;
  virtual bool MakeCurrent() = 0;
  virtual bool ReleaseCurrent() = 0;
  virtual bool IsCurrent() const = 0;
  virtual bool SwapBuffers() = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;

  virtual int GetAttribute() const { return m_attribute; }

  virtual bool IsDoubleBuffered() const { return false; }
  virtual bool IsShared() const { return false; }
  virtual bool IsBoardContext() const { return false; }

protected:
  int m_attribute = 30;
};

}  // namespace kesto
