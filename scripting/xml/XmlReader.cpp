#include "scripting/xml/XmlReader.h"

#include "platform/Registry.h"
#include "platform/TextCodec.h"
#include "scripting/xml/Parser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace vlm {

namespace {

// What the libxml2 callbacks reach: the two handlers and the first failure a handler gave.
struct SaxSession {
  xmlParserCtxtPtr context = nullptr;
  CParser* parser = nullptr;
  CErrorHandler* errors = nullptr;
  HRESULT failure = S_OK;

  void Check(HRESULT result) {
    if (result >= 0 || failure < 0) return;
    failure = result;
    xmlStopParser(context);
  }
};

SaxSession* SessionOf(void* context) {
  return static_cast<SaxSession*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

std::u16string Wide(const xmlChar* text, size_t length) {
  return kesto::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(text), length));
}

std::u16string Wide(const xmlChar* text) {
  return text ? Wide(text, xmlStrlen(text)) : std::u16string();
}

std::u16string Qualified(const xmlChar* prefix, const xmlChar* localName) {
  if (!prefix) return Wide(localName);
  return Wide(prefix) + u":" + Wide(localName);
}

void OnStartDocument(void* context) {
  SaxSession* session = SessionOf(context);
  session->Check(session->parser->StartDocument());
}

void OnEndDocument(void* context) {
  SaxSession* session = SessionOf(context);
  session->Check(session->parser->EndDocument());
}

// Without entity replacement libxml2 hands an ampersand in an attribute value on as "&#38;".
std::u16string AttributeValue(const xmlChar* start, const xmlChar* end) {
  std::u16string value = Wide(start, size_t(end - start));
  size_t at = 0;
  while ((at = value.find(u"&#38;", at)) != std::u16string::npos) {
    value.replace(at, 5, u"&");
    ++at;
  }
  return value;
}

void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                    int /*namespaceCount*/, const xmlChar** /*namespaces*/, int attributeCount, int /*defaulted*/,
                    const xmlChar** attributes) {
  SaxSession* session = SessionOf(context);
  std::vector<SaxAttribute> list;
  list.reserve(size_t(attributeCount));
  // Five pointers per attribute: local name, prefix, URI, value start, value end.
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar** at = attributes + 5 * i;
    list.push_back({Wide(at[0]), AttributeValue(at[3], at[4])});
  }
  session->Check(session->parser->StartElement(Wide(uri), Wide(localName), Qualified(prefix, localName), list));
}

void OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
  SaxSession* session = SessionOf(context);
  session->Check(session->parser->EndElement(Wide(uri), Wide(localName), Qualified(prefix, localName)));
}

void OnCharacters(void* context, const xmlChar* text, int length) {
  SaxSession* session = SessionOf(context);
  session->Check(session->parser->Characters(Wide(text, size_t(length))));
}

// A document type line is read and its external subset never loaded; an entity declared in it
// (general or parameter, internal or outside) is refused, so nothing is expanded or fetched.
void RefuseEntityDecl(void* context, const xmlChar* /*name*/, int /*type*/, const xmlChar* /*publicId*/,
                      const xmlChar* /*systemId*/, xmlChar* /*content*/) {
  SessionOf(context)->Check(kXmlDtdProhibited);
}

// No outside entity is ever opened, whatever the document names.
xmlParserInputPtr RefuseEntity(void* /*context*/, const xmlChar* /*publicId*/, const xmlChar* /*systemId*/) {
  return nullptr;
}

void OnStructuredError(void* userData, xmlErrorPtr error) {
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  SaxSession* session = context ? static_cast<SaxSession*>(context->_private) : nullptr;
  if (!session || !error) return;
  const std::string_view message = error->message ? error->message : "";
  switch (error->level) {
    case XML_ERR_WARNING: session->errors->Warning(error->line, error->int2, message); break;
    case XML_ERR_ERROR: session->errors->Error(error->line, error->int2, message); break;
    default: session->errors->FatalError(error->line, error->int2, message); break;
  }
}

xmlSAXHandler MakeHandler() {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = OnStartDocument;
  sax.endDocument = OnEndDocument;
  sax.startElementNs = OnStartElement;
  sax.endElementNs = OnEndElement;
  sax.characters = OnCharacters;
  sax.cdataBlock = OnCharacters;
  sax.entityDecl = RefuseEntityDecl;
  sax.resolveEntity = RefuseEntity;
  sax.serror = OnStructuredError;
  return sax;
}

// The element tree of a document in memory, or the failure that stopped the reader.
// A text is UTF-8 whatever its declaration says; a file's bytes follow its declaration.
HRESULT Parse(std::string_view bytes, bool isText, CElement** root, const XmlReadOptions& options) {
  if (!root) return E_POINTER;
  *root = nullptr;
  const size_t cap = std::min<size_t>(options.maxDocumentBytes, size_t(std::numeric_limits<int>::max()));
  if (bytes.size() > cap) return kXmlDocumentTooLarge;
  xmlInitParser();
  xmlSAXHandler sax = MakeHandler();
  CParser parser;
  CErrorHandler errors;
  SaxSession session;
  session.parser = &parser;
  session.errors = &errors;
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (!context) return E_OUTOFMEMORY;
  session.context = context;
  context->_private = &session;
  // Without XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDATTR nothing is substituted or loaded.
  xmlCtxtUseOptions(context, XML_PARSE_NONET | (isText ? XML_PARSE_IGNORE_ENC : 0));
  if (isText) xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
  const int status = xmlParseChunk(context, bytes.data(), int(bytes.size()), 1);
  const bool wellFormed = context->wellFormed != 0;
  // A document type line makes the reader keep a document of its own (for the entity values it saw),
  // which freeing the context leaves behind.
  if (context->myDoc) {
    xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
  }
  xmlFreeParserCtxt(context);
  if (session.failure < 0) return session.failure;
  if (status != 0 || !wellFormed) return kXmlNotWellFormed;
  Ref<CElement> top(parser.TakeRoot());
  if (!top) return kXmlNotWellFormed;
  Ref<CElement> document(new CElement(std::u16string()));
  if (!document->AddChild(top.Get())) return kXmlStructureError;
  const HRESULT valid = document->Validate();
  if (valid < 0) return valid;
  *root = document.Detach();
  return S_OK;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The scheme of a URL ("http"), lower case; none for a plain path (a drive letter is no scheme).
std::string SchemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    scheme += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return std::isalpha(static_cast<unsigned char>(scheme[0])) ? scheme : std::string();
}

// The local path a "file:" URL or a plain path names; false for any other scheme or a remote host.
bool LocalPath(std::string_view url, std::string* path) {
  const std::string scheme = SchemeOf(url);
  if (scheme.empty()) {
    *path = std::string(url);
    return true;
  }
  if (scheme != "file") return false;
  std::string_view rest = url.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return false;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  *path = PercentDecoded(rest);
  return !path->empty();
}

}  // namespace

XmlReadOptions XmlReadOptionsFromSettings() {
  using namespace kesto;
  XmlReadOptions options;
  HKEY key = nullptr;
  if (kesto::RegOpenKeyEx(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Settings", &key) != LONG(ERROR_SUCCESS)) {
    return options;
  }
  DWORD value = 0;
  if (kesto::RegGetDword(key, kXmlMaxDocumentBytesValue, &value) == LONG(ERROR_SUCCESS) && value != 0) {
    options.maxDocumentBytes = value;
  }
  kesto::RegCloseKey(key);
  return options;
}

HRESULT ReadXmlText(std::string_view text, CElement** root, const XmlReadOptions& options) {
  return Parse(text, true, root, options);
}

HRESULT ReadXmlUrl(std::string_view url, CElement** root, const XmlReadOptions& options) {
  if (!root) return E_POINTER;
  *root = nullptr;
  std::string path;
  if (!LocalPath(url, &path)) return kXmlUnknownProtocol;
  std::error_code error;
  const std::filesystem::path file(path);
  if (!std::filesystem::is_regular_file(file, error)) return kXmlObjectNotFound;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return kXmlObjectNotFound;
  if (size > options.maxDocumentBytes) return kXmlDocumentTooLarge;
  std::ifstream in(file, std::ios::binary);
  std::string bytes(size_t(size), '\0');
  if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return kXmlObjectNotFound;
  return Parse(bytes, false, root, options);
}

}  // namespace vlm
