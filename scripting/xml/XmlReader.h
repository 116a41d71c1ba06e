#pragma once
// Reading an XML document into an element tree. On success the root is an element with an empty name
// whose only child is the document's top element, and the caller owns one reference to it.
//
// The reader never reaches outside the document: no network, no DTD loaded (a document type line is
// read, but an entity declared in it is refused, so nothing is expanded or fetched), and a document
// larger than the size cap is refused unread. A URL must name a local file.

#include "scripting/xml/Element.h"

#include <cstddef>
#include <string_view>

namespace vlm {

// The reader's own failures.
constexpr HRESULT kXmlNotWellFormed = HRESULT(0xC00CE501);
constexpr HRESULT kXmlDtdProhibited = HRESULT(0xC00CE502);
constexpr HRESULT kXmlDocumentTooLarge = HRESULT(0xC00CE503);
constexpr HRESULT kXmlUnknownProtocol = HRESULT(0x800C000D);
constexpr HRESULT kXmlObjectNotFound = HRESULT(0x800C0006);

constexpr size_t kXmlDefaultDocumentCap = 16u << 20;
// The registry value under "Software\Velmar\Kesto\Settings" that changes the cap, in bytes.
constexpr const char* kXmlMaxDocumentBytesValue = "XmlMaxDocumentBytes";

struct XmlReadOptions {
  size_t maxDocumentBytes = kXmlDefaultDocumentCap;
};

// The cap as the settings give it; the default when unset or 0.
XmlReadOptions XmlReadOptionsFromSettings();

// `text` is UTF-8, whatever the document's declaration says; a file follows its declaration.
HRESULT ReadXmlText(std::string_view text, CElement** root, const XmlReadOptions& options = {});
// A file path or a "file:" URL; any other scheme fails with kXmlUnknownProtocol, fetching nothing.
HRESULT ReadXmlUrl(std::string_view url, CElement** root, const XmlReadOptions& options = {});

}  // namespace vlm
