/*
 * Builds the element tree from the events of a SAX reader. m_open is the stack of elements whose
 * end tag has not come yet, each with a reference of its own, while m_root holds the first element
 * and through it the finished tree. After a failed event the elements still open are released by
 * EndDocument or the destructor.
 */
#include "scripting/xml/Parser.h"

#include <new>

namespace vlm {

CParser::~CParser() { PopAll(); }

void CParser::PopAll() {
  while (!m_open.empty()) {
    m_open.back()->Release();
    m_open.pop_back();
  }
}

HRESULT CParser::StartDocument() {
  m_last = Event::DocumentStart;
  m_root.Reset();
  return S_OK;
}

HRESULT CParser::EndDocument() {
  m_last = Event::DocumentEnd;
  PopAll();
  return S_OK;
}

HRESULT CParser::StartElement(std::u16string_view /*namespaceUri*/, std::u16string_view localName,
                              std::u16string_view qualifiedName, const std::vector<SaxAttribute>& attributes) {
  m_last = Event::ElementStart;
  CElement* element = new (std::nothrow) CElement(std::u16string(localName));
  if (!element) return kXmlElementNotMade;
  // Owns the creator's reference: if the parent refuses the element, leaving the function frees
  // it; on success Detach passes the reference to m_open.
  Ref<CElement> made(element);
  element->SetQualifiedName(std::u16string(qualifiedName));
  for (const SaxAttribute& attribute : attributes) element->SetAttribute(attribute.localName, attribute.value);
  if (!m_open.empty()) {
    const HRESULT appended = m_open.back()->AppendChild(element);
    if (appended < 0) return appended;
  } else if (m_root) {
    return kXmlStructureError;
  } else {
    // m_root adopts a reference, and the creator's one is meant for m_open, so a second is needed.
    element->AddRef();
    m_root.Reset(element);
  }
  m_open.push_back(made.Detach());
  return S_OK;
}

HRESULT CParser::Characters(std::u16string_view text) {
  if (m_open.empty()) return kXmlStructureError;
  // An element keeps the last run of characters inside it: text after a child replaces text before it.
  if (m_last == Event::Characters) {
    m_open.back()->AppendText(text);
  } else {
    m_open.back()->SetText(std::u16string(text));
  }
  // Set last, because the test above needs the event before this one.
  m_last = Event::Characters;
  return S_OK;
}

HRESULT CParser::EndElement(std::u16string_view /*namespaceUri*/, std::u16string_view localName,
                            std::u16string_view /*qualifiedName*/) {
  m_last = Event::ElementEnd;
  if (m_open.empty() || m_open.back()->Name() != localName) return kXmlStructureError;
  m_open.back()->Release();
  m_open.pop_back();
  return S_OK;
}

}  // namespace vlm
