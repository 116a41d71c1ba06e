#pragma once
// The handlers the XML reader drives: the content handler that builds an element tree from the
// reader's events, and the error handler that hears about parse errors.

#include "scripting/xml/Element.h"

#include <deque>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm {

struct SaxAttribute {
  std::u16string localName;
  std::u16string value;
};

// Every event does nothing and succeeds; a failure result stops the reader.
class SAXContentHandlerImpl {
 public:
  virtual ~SAXContentHandlerImpl() = default;
  virtual HRESULT StartDocument() { return S_OK; }
  virtual HRESULT EndDocument() { return S_OK; }
  virtual HRESULT StartElement(std::u16string_view /*namespaceUri*/, std::u16string_view /*localName*/,
                               std::u16string_view /*qualifiedName*/, const std::vector<SaxAttribute>& /*attributes*/) {
    return S_OK;
  }
  virtual HRESULT EndElement(std::u16string_view /*namespaceUri*/, std::u16string_view /*localName*/,
                             std::u16string_view /*qualifiedName*/) {
    return S_OK;
  }
  virtual HRESULT Characters(std::u16string_view /*text*/) { return S_OK; }
};

class CParser : public SAXContentHandlerImpl {
 public:
  ~CParser() override;

  HRESULT StartDocument() override;
  HRESULT EndDocument() override;
  HRESULT StartElement(std::u16string_view namespaceUri, std::u16string_view localName,
                       std::u16string_view qualifiedName, const std::vector<SaxAttribute>& attributes) override;
  HRESULT EndElement(std::u16string_view namespaceUri, std::u16string_view localName,
                     std::u16string_view qualifiedName) override;
  HRESULT Characters(std::u16string_view text) override;

  // The document's top element, with a reference for the caller; none before a start tag.
  CElement* TakeRoot() { return m_root.Detach(); }

 private:
  enum class Event { DocumentStart, ElementStart, Characters, ElementEnd, DocumentEnd };

  void PopAll();

  std::deque<CElement*> m_open;  // each holds a reference
  Ref<CElement> m_root;
  Event m_last = Event::DocumentStart;
};

// Positions of parse errors are heard and dropped: the reader's own result says whether it failed.
class CErrorHandler {
 public:
  HRESULT Error(int /*line*/, int /*column*/, std::string_view /*message*/) { return S_OK; }
  HRESULT FatalError(int /*line*/, int /*column*/, std::string_view /*message*/) { return S_OK; }
  HRESULT Warning(int /*line*/, int /*column*/, std::string_view /*message*/) { return S_OK; }
};

}  // namespace vlm
