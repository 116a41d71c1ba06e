#pragma once
// The element tree an XML update document is read into: reference-counted objects with ordered
// children (each child held by its parent's list) and elements with a name, text and attributes that
// can write themselves back as XML.

#include "platform/WinTypes.h"

#include <atomic>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vlm {

// Structure failures of the tree and of the reader that builds it.
constexpr HRESULT kXmlStructureError = HRESULT(0xA003F1F0);  // refused child, misplaced or mismatched tag
constexpr HRESULT kXmlElementNotMade = HRESULT(0xA003F103);

class CElement;

class CObject {
 public:
  explicit CObject(CObject* parent = nullptr);
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  virtual ~CObject();
  virtual LONG AddRef();
  virtual LONG Release();
  virtual bool AddChild(CObject* child, int index = -1);
  virtual void RemoveChild(CObject* child);
  virtual void RemoveAllChildren();
  virtual const char16_t* GetClassName() const { return u"CObject"; }
  virtual void Close();
  virtual void OnNotify(CObject* sender, int code);
  // The element behind this object, without a cast: none for a plain object.
  virtual CElement* AsElement() { return nullptr; }

  // Each returned child carries a reference the caller releases.
  CObject* GetChild(int index);
  int GetChildCount();
  int CopyChildren(std::vector<CObject*>& list);
  bool MoveChild(CObject* child, int index);

  CObject* GetParent() const { return m_parent; }
  bool IsClosed() const { return m_closed; }

 protected:
  bool IsSelfOrAncestor(const CObject* object) const;

 private:
  bool MoveChildLocked(CObject* child, int index);

  std::atomic<LONG> m_refs{1};
  std::recursive_mutex m_lock;
  std::vector<CObject*> m_children;
  CObject* m_parent = nullptr;
  bool m_closing = false;
  bool m_closed = false;
};

class CElement : public CObject {
 public:
  explicit CElement(std::u16string name, CObject* parent = nullptr);

  const char16_t* GetClassName() const override { return u"CElement"; }
  CElement* AsElement() override { return this; }

  virtual HRESULT AppendChild(CObject* child);
  virtual void SetText(std::u16string text) { m_text = std::move(text); }
  virtual void AppendText(std::u16string_view text) { m_text += text; }
  virtual HRESULT Validate();
  virtual HRESULT SetAttribute(const std::u16string& name, std::u16string value);
  // Text goes out as UTF-8; `qualified` writes the names with their prefixes as read.
  virtual bool WriteStartTag(std::ostream& stream, int depth, bool qualified);
  virtual void WriteContent(std::ostream& stream, int depth, bool qualified);
  virtual void WriteEndTag(std::ostream& stream, int depth, bool qualified);

  const std::u16string& Name() const { return m_name; }
  const std::u16string& Text() const { return m_text; }
  const std::u16string& QualifiedName() const { return m_qualifiedName; }
  void SetQualifiedName(std::u16string name) { m_qualifiedName = std::move(name); }
  const std::map<std::u16string, std::u16string>& Attributes() const { return m_attributes; }

 private:
  const std::u16string& TagName(bool qualified) const;

  std::u16string m_name;
  std::u16string m_text;
  std::u16string m_qualifiedName;
  std::map<std::u16string, std::u16string> m_attributes;
};

// One reference held for a scope; adopts a reference the caller already owns.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : m_object(adopted) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.m_object, nullptr));
    return *this;
  }
  ~Ref() { Reset(); }

  void Reset(T* adopted = nullptr) {
    if (m_object) m_object->Release();
    m_object = adopted;
  }
  T* Detach() { return std::exchange(m_object, nullptr); }
  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

}  // namespace vlm
