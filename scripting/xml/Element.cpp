/*
 * Keeps an ordered tree of reference-counted objects and writes its elements out as indented UTF-8
 * XML. A parent holds one reference to each child, while m_parent is a plain pointer that holds
 * none, so a tree stays alive from its root down. Walks over the children use a copy from
 * CopyChildren, so the list may change meanwhile, and each copied reference must be released.
 * Output runs through WriteStartTag, WriteContent and WriteEndTag, the last two only if the first
 * returned true.
 */
#include "scripting/xml/Element.h"

#include <algorithm>

namespace vlm {

// The new object starts with one reference, which belongs to its creator. A parent adds its own,
// so the creator still has to release.
CObject::CObject(CObject* parent) {
  if (parent) parent->AddChild(this);
}

// If Close() already ran, it returns at once here, and children added since then are still in the
// list. They are unlinked and released below without a notification.
CObject::~CObject() {
  Close();
  std::vector<CObject*> left;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    left.swap(m_children);
  }
  for (CObject* child : left) {
    child->m_parent = nullptr;
    child->Release();
  }
}

LONG CObject::AddRef() { return ++m_refs; }

LONG CObject::Release() {
  const LONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Guards against cycles: objects that hold each other would never drop to zero references, and
// this upward walk would not end.
bool CObject::IsSelfOrAncestor(const CObject* object) const {
  for (const CObject* at = this; at; at = at->m_parent) {
    if (at == object) return true;
  }
  return false;
}

// A null child, an ancestor, a child already here or a bad index is refused before anything
// changes. With two children, -1 and 0 to 2 are accepted; for index 0 the child is appended as the
// third and then moved to the front.
bool CObject::AddChild(CObject* child, int index) {
  if (!child || IsSelfOrAncestor(child)) return false;
  bool added = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int count = int(m_children.size());
    if (std::find(m_children.begin(), m_children.end(), child) != m_children.end()) return false;
    if (index < -1 || index > count) return false;
    // Held before the old parent lets go, so the move never frees the child on the way.
    child->AddRef();
    if (child->m_parent) child->m_parent->RemoveChild(child);
    m_children.push_back(child);
    child->m_parent = this;
    added = index == -1 || MoveChildLocked(child, index);
  }
  if (added) OnNotify(child, 0);
  return added;
}

// The notice goes out while the child is still in the list. Its reference is dropped only after
// the guard is gone, since it may be the last one and run the child's destructor; a caller who
// needs the child afterwards must hold a reference.
void CObject::RemoveChild(CObject* child) {
  if (!child) return;
  OnNotify(child, 1);
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto at = std::find(m_children.begin(), m_children.end(), child);
    if (at == m_children.end()) return;
    m_children.erase(at);
    child->m_parent = nullptr;
  }
  child->Release();
}

void CObject::RemoveAllChildren() {
  for (;;) {
    CObject* first = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      if (m_children.empty()) return;
      first = m_children.front();
    }
    RemoveChild(first);
  }
}

// m_closing stops re-entry: leaving the parent can drop the last reference, and the destructor
// that then runs calls Close() again.
void CObject::Close() {
  if (m_closing) return;
  m_closing = true;
  m_closed = true;
  RemoveAllChildren();
  // Last: the parent may hold the only reference to this object.
  if (m_parent) m_parent->RemoveChild(this);
}

// Passes the notice to each child except the sender, and so on down the tree. Code 0 reports an
// added child, 1 one being removed.
void CObject::OnNotify(CObject* sender, int code) {
  std::vector<CObject*> children;
  CopyChildren(children);
  for (CObject* child : children) {
    if (child != sender) child->OnNotify(sender, code);
    child->Release();
  }
}

CObject* CObject::GetChild(int index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const int count = int(m_children.size());
  if (index == -1) index = count - 1;
  if (index < 0 || index >= count) return nullptr;
  CObject* child = m_children[size_t(index)];
  child->AddRef();
  return child;
}

int CObject::GetChildCount() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return int(m_children.size());
}

int CObject::CopyChildren(std::vector<CObject*>& list) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (CObject* child : m_children) {
    child->AddRef();
    list.push_back(child);
  }
  return int(m_children.size());
}

bool CObject::MoveChild(CObject* child, int index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return MoveChildLocked(child, index);
}

bool CObject::MoveChildLocked(CObject* child, int index) {
  const int count = int(m_children.size());
  auto at = std::find(m_children.begin(), m_children.end(), child);
  if (at == m_children.end()) return false;
  // -1 means the last place. The index counts after the child is taken out: in A, B, C, moving A
  // to 1 gives B, A, C.
  if (index == -1) index = count - 1;
  if (index < 0 || index >= count) return false;
  m_children.erase(at);
  m_children.insert(m_children.begin() + index, child);
  return true;
}

CElement::CElement(std::u16string name, CObject* parent) : CObject(parent), m_name(std::move(name)) {}

HRESULT CElement::AppendChild(CObject* child) {
  // A refused child stays where it was: the check comes before it leaves its parent.
  if (!child || IsSelfOrAncestor(child)) return kXmlStructureError;
  // A child already here is moved to the end, because AddChild would refuse it.
  if (child->GetParent() == this) return MoveChild(child, -1) ? S_OK : kXmlStructureError;
  return AddChild(child, -1) ? S_OK : kXmlStructureError;
}

HRESULT CElement::Validate() {
  std::vector<CObject*> children;
  CopyChildren(children);
  HRESULT result = S_OK;
  for (CObject* child : children) {
    // After the first failure nothing more is checked, but the loop goes on to release the copied
    // references.
    if (result >= 0) {
      if (CElement* element = child->AsElement()) result = element->Validate();
    }
    child->Release();
  }
  return result;
}

HRESULT CElement::SetAttribute(const std::u16string& name, std::u16string value) {
  m_attributes[name] = std::move(value);
  return S_OK;
}

const std::u16string& CElement::TagName(bool qualified) const {
  return qualified && !m_qualifiedName.empty() ? m_qualifiedName : m_name;
}

namespace {

// Each UTF-16 unit (or surrogate pair) on its own as UTF-8; a lone surrogate is left out.
void WriteWide(std::ostream& stream, std::u16string_view text, bool escapeQuote = false, bool escapeText = false) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) continue;
      // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which goes out below as
      // the bytes F0 9F 98 80.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      continue;
    }
    if (escapeText || escapeQuote) {
      if (code == u'&') { out += "&amp;"; continue; }
      if (code == u'<') { out += "&lt;"; continue; }
    }
    // "]]>" may not stand in text as it is.
    if (escapeText && code == u'>' && i >= 2 && text[i - 1] == u']' && text[i - 2] == u']') {
      out += "&gt;";
      continue;
    }
    if (escapeQuote) {
      if (code == u'>') { out += "&gt;"; continue; }
      // Attribute values are written between single quotes, so a quote inside one would end it
      // early.
      if (code == u'\'') { out += "&apos;"; continue; }
    }
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }
  stream << out;
}

void WriteIndent(std::ostream& stream, int depth) {
  for (int i = 0; i < depth; ++i) stream << "    ";
}

}  // namespace

bool CElement::WriteStartTag(std::ostream& stream, int depth, bool qualified) {
  WriteIndent(stream, depth);
  stream << '<';
  WriteWide(stream, TagName(qualified));
  // The map is sorted by name, so attributes come out in that order and not as they were set.
  for (const auto& [name, value] : m_attributes) {
    stream << ' ';
    WriteWide(stream, name);
    stream << "='";
    WriteWide(stream, value, true);
    stream << '\'';
  }
  // Text made only of blanks counts here too: the element then gets separate start and end tags,
  // although WriteContent drops the blanks.
  if (GetChildCount() > 0 || !m_text.empty()) {
    stream << '>';
    return true;
  }
  stream << "/>\r\n";
  return false;
}

void CElement::WriteContent(std::ostream& stream, int depth, bool qualified) {
  const size_t start = m_text.find_first_not_of(u" \t\r\n");
  if (start != std::u16string::npos) WriteWide(stream, std::u16string_view(m_text).substr(start), false, true);
  std::vector<CObject*> children;
  CopyChildren(children);
  if (!children.empty()) stream << "\r\n";
  bool walking = true;
  for (CObject* child : children) {
    // The first child that is no element ends the output of children; the rest are only released.
    CElement* element = walking ? child->AsElement() : nullptr;
    if (!element) walking = false;
    if (element && element->WriteStartTag(stream, depth + 1, qualified)) {
      element->WriteContent(stream, depth + 1, qualified);
      element->WriteEndTag(stream, depth + 1, qualified);
    }
    child->Release();
  }
  if (!children.empty()) WriteIndent(stream, depth);
}

void CElement::WriteEndTag(std::ostream& stream, int /*depth*/, bool qualified) {
  stream << "</";
  WriteWide(stream, TagName(qualified));
  stream << ">\r\n";
}

}  // namespace vlm
