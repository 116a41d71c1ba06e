// The element tree and its reader: the shapes a document reads into, the structure failures, the
// tree's child operations and the writer, and a reader that never leaves the document.

#include "scripting/xml/Element.h"
#include "scripting/xml/XmlReader.h"

#include "platform/Registry.h"
#include "platform/TcpSocket.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vlm {
namespace {

std::string Utf8(const std::u16string& text) { return kesto::Utf16ToUtf8(text); }

// The document's top element, with the reader's result; the root stays held by the fixture.
struct ReadResult {
  // Starts as a failure, so a result that was never filled in cannot pass for a success.
  HRESULT result = E_FAIL;
  Ref<CElement> root;

  CElement* Top() const {
    if (!root) return nullptr;
    // GetChild hands out a reference that this Ref drops on return, so the plain pointer is good
    // only while the ReadResult still holds the root.
    Ref<CObject> child(root->GetChild(0));
    return child ? child->AsElement() : nullptr;  // the root's list keeps it alive
  }
};

ReadResult Read(std::string_view text, const XmlReadOptions& options = {}) {
  ReadResult read;
  CElement* root = nullptr;
  read.result = ReadXmlText(text, &root, options);
  // Takes over the caller's reference. The reader sets the pointer to null before anything can
  // fail, so a failed read leaves the Ref empty, which the failure tests check.
  read.root.Reset(root);
  return read;
}

std::string Written(CElement* element, int depth = 0) {
  std::ostringstream out;
  // The start tag's answer decides whether content and an end tag follow; a childless element must
  // come out as a single "<node .../>".
  if (element->WriteStartTag(out, depth, true)) {
    element->WriteContent(out, depth, true);
    element->WriteEndTag(out, depth, true);
  }
  return out.str();
}

TEST(ElementTreeTest, DocumentsReadIntoTheirTrees) {
  {
    SCOPED_TRACE("a single empty top element");
    const ReadResult read = Read("<scene/>");
    ASSERT_EQ(read.result, S_OK);
    EXPECT_EQ(read.root->Name(), u"");
    EXPECT_EQ(read.root->GetChildCount(), 1);
    CElement* top = read.Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Name(), u"scene");
    EXPECT_TRUE(top->Attributes().empty());
    EXPECT_TRUE(top->Text().empty());
    EXPECT_EQ(top->GetChildCount(), 0);
  }
  {
    SCOPED_TRACE("text is UTF-8 whatever its declaration says");
    // Following the declared UTF-16 would misread these bytes; the pair C3 A9 has to come out as
    // the one character U+00E9.
    const ReadResult read = Read("<?xml version='1.0' encoding='UTF-16'?><scene name='\xC3\xA9'/>");
    ASSERT_EQ(read.result, S_OK);
    EXPECT_EQ(read.Top()->Attributes().at(u"name"), u"\u00e9");
  }
  {
    SCOPED_TRACE("text around a child keeps only the text after it");
    // libxml2 can deliver "after ", the ampersand and " more" as separate character events, so the
    // expected text also shows that pieces with no element between them are joined.
    const ReadResult read = Read("<a>before<b>inner</b>after &amp; more</a>");
    ASSERT_EQ(read.result, S_OK);
    CElement* top = read.Top();
    EXPECT_EQ(Utf8(top->Text()), "after & more");
    Ref<CObject> child(top->GetChild(0));
    EXPECT_EQ(Utf8(child->AsElement()->Text()), "inner");
  }
  {
    SCOPED_TRACE("local names, qualified names and attributes by local name");
    const ReadResult read = Read("<v:scene xmlns:v='urn:x' v:Name='N\xC3\xA9' id=\"3\"><v:node/></v:scene>");
    ASSERT_EQ(read.result, S_OK);
    CElement* top = read.Top();
    EXPECT_EQ(top->Name(), u"scene");
    EXPECT_EQ(top->QualifiedName(), u"v:scene");
    // The xmlns declaration is not counted: libxml2 reports namespaces apart from attributes, and
    // the start handler passes on only the latter. The prefix of v:Name is dropped but its case is
    // kept.
    ASSERT_EQ(top->Attributes().size(), 2u);
    EXPECT_EQ(top->Attributes().at(u"Name"), u"N\u00e9");
    EXPECT_EQ(top->Attributes().at(u"id"), u"3");
  }
}

TEST(ElementTreeTest, MalformedDocumentsFailWithoutARoot) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"a second top-level element", "<a/><b/>"},
      {"a mismatched end tag", "<a><b></a></b>"},
      {"text outside the top element", "<a/>text"},
      {"no element at all", ""},
      {"an undeclared entity", "<a>&nothing;</a>"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const ReadResult read = Read(row.text);
    // Only the sign is checked, because a document may be stopped by libxml2 or by the tree
    // handlers, whose failure codes differ; both are negative.
    EXPECT_LT(read.result, 0);
    EXPECT_FALSE(read.root);
  }
}

TEST(ElementTreeTest, ChildOperationsRefuseWhatWouldBreakTheTree) {
  // The second constructor argument attaches the new element to that parent at once, so these
  // three lines build top, middle and leaf as a chain.
  Ref<CElement> top(new CElement(u"top"));
  Ref<CElement> middle(new CElement(u"middle", top.Get()));
  Ref<CElement> leaf(new CElement(u"leaf", middle.Get()));
  EXPECT_EQ(top->GetChildCount(), 1);
  EXPECT_EQ(leaf->GetParent(), middle.Get());

  // Accepting this would close a cycle: leaf is below middle, which is below top.
  EXPECT_FALSE(leaf->AddChild(top.Get())) << "into a descendant";
  EXPECT_FALSE(top->AddChild(top.Get())) << "into itself";
  EXPECT_FALSE(top->AddChild(nullptr));
  EXPECT_FALSE(top->AddChild(middle.Get())) << "already listed";
  EXPECT_EQ(leaf->AppendChild(middle.Get()), kXmlStructureError);
  EXPECT_EQ(middle->GetParent(), top.Get()) << "a refused child stays with its parent";
  Ref<CElement> other(new CElement(u"other"));
  // With one child in the list, both positions lie outside it, and a refused add leaves the list
  // as it was.
  EXPECT_FALSE(top->AddChild(other.Get(), -2));
  EXPECT_FALSE(top->AddChild(other.Get(), 2));
  EXPECT_EQ(leaf->GetChild(-1), nullptr) << "no children";
  EXPECT_EQ(leaf->GetChild(0), nullptr);

  // Adding at an index moves the child there; a move from another parent detaches it first.
  ASSERT_TRUE(top->AddChild(other.Get(), 0));
  // GetChild returns a counted reference, so the temporary Ref is what releases it after the
  // comparison. Index -1 on the next line means the last child.
  EXPECT_EQ(Ref<CObject>(top->GetChild(0)).Get(), other.Get());
  EXPECT_EQ(Ref<CObject>(top->GetChild(-1)).Get(), middle.Get());
  // leaf leaves middle's list on its way into top's, so middle drops to no children and top now
  // holds other, middle and leaf.
  EXPECT_EQ(top->AppendChild(leaf.Get()), S_OK);
  EXPECT_EQ(middle->GetChildCount(), 0);
  EXPECT_EQ(leaf->GetParent(), top.Get());
  EXPECT_EQ(top->GetChildCount(), 3);

  // From other, middle, leaf the first move gives leaf, other, middle, and the second, to the end,
  // gives leaf, middle, other. Index 3 is refused with three children, and so is top itself, which
  // is not in its own list.
  EXPECT_TRUE(top->MoveChild(leaf.Get(), 0));
  EXPECT_TRUE(top->MoveChild(other.Get(), -1));
  EXPECT_FALSE(top->MoveChild(other.Get(), 3));
  EXPECT_FALSE(top->MoveChild(top.Get(), 0));
  std::vector<CObject*> order;
  EXPECT_EQ(top->CopyChildren(order), 3);
  EXPECT_EQ(order[0], leaf.Get());
  EXPECT_EQ(order[1], middle.Get());
  EXPECT_EQ(order[2], other.Get());
  // CopyChildren adds a reference for each entry it copies out, and the caller has to give them
  // back.
  for (CObject* child : order) child->Release();

  // Close runs once, empties the list and leaves the parent.
  middle->Close();
  middle->Close();
  EXPECT_TRUE(middle->IsClosed());
  EXPECT_EQ(middle->GetParent(), nullptr);
  // leaf and other remain, as closing middle also took it out of top's list.
  EXPECT_EQ(top->GetChildCount(), 2);
  top->RemoveAllChildren();
  EXPECT_EQ(top->GetChildCount(), 0);
  EXPECT_EQ(leaf->GetParent(), nullptr);
}

// Notices reach every child but the one they are about.
class CountingElement : public CElement {
 public:
  using CElement::CElement;
  void OnNotify(CObject* sender, int code) override {
    // Code 0 announces an added child; any other code is counted as a removal. The base handler
    // still runs, so the element behaves as an ordinary one.
    ++(code == 0 ? added : removing);
    CElement::OnNotify(sender, code);
  }
  int added = 0;
  int removing = 0;
};

TEST(ElementTreeTest, AddingAndRemovingNotifyTheOtherChildren) {
  Ref<CElement> top(new CElement(u"top"));
  Ref<CountingElement> first(new CountingElement(u"first", top.Get()));
  Ref<CountingElement> second(new CountingElement(u"second", top.Get()));
  // first was alone when it joined, so it heard nothing then; its one notice comes from second
  // joining, which second itself does not get.
  EXPECT_EQ(first->added, 1);
  EXPECT_EQ(second->added, 0);
  top->RemoveChild(second.Get());
  EXPECT_EQ(first->removing, 1);
  EXPECT_EQ(second->removing, 0);
}

TEST(ElementTreeTest, TheWriterIndentsEscapesAndReadsBackEqual) {
  {
    SCOPED_TRACE("an element without children at depth 1");
    Ref<CElement> element(new CElement(u"node"));
    element->SetAttribute(u"name", u"a");
    element->SetAttribute(u"In", u"5");
    // Attributes come out sorted by name rather than in the order they were set, and "In" precedes
    // "name" because capitals have lower character codes. One level of depth is four spaces.
    EXPECT_EQ(Written(element.Get(), 1), "    <node In='5' name='a'/>\r\n");
  }
  {
    SCOPED_TRACE("text holding the end of a character data section");
    Ref<CElement> element(new CElement(u"t"));
    // XML forbids a bare "]]>" in character data, and it would also end a CDATA section early. The
    // test fixes only that the text survives the round trip, not which form the writer picks.
    element->SetText(u"a]]>b]>");
    const std::string out = Written(element.Get());
    const ReadResult again = Read(out);
    ASSERT_EQ(again.result, S_OK) << out;
    EXPECT_EQ(again.Top()->Text(), u"a]]>b]>");
  }
  Ref<CElement> top(new CElement(u"scene"));
  // Values are written between apostrophes, so the apostrophe is escaped and the double quotes are
  // not. The literal "&#38;" at the end tests that an ampersand is escaped even where it looks
  // like a character reference.
  top->SetAttribute(u"name", u"Tom's <\"A&B\"> &#38;");
  Ref<CElement> text(new CElement(u"textwindow", top.Get()));
  // The two leading spaces appear neither in the expected output nor in the text read back.
  // U+1F600 is a surrogate pair in UTF-16 and must be written as the four bytes F0 9F 98 80, not
  // as two separate halves.
  text->SetText(u"  Fish & <chips> \u00e9\U0001F600");
  Ref<CElement> empty(new CElement(u"node", top.Get()));
  const std::string written = Written(top.Get());
  EXPECT_EQ(written,
            "<scene name='Tom&apos;s &lt;\"A&amp;B\"&gt; &amp;#38;'>\r\n"
            "    <textwindow>Fish &amp; &lt;chips> \xC3\xA9\xF0\x9F\x98\x80</textwindow>\r\n"
            "    <node/>\r\n"
            "</scene>\r\n");

  const ReadResult read = Read(written);
  ASSERT_EQ(read.result, S_OK);
  CElement* back = read.Top();
  // The written "&amp;#38;" reaches the reader's attribute handler as "&#38;#38;". It replaces the
  // first "&#38;" and steps past the new ampersand, leaving "&#38;"; searching again from the same
  // place would shrink that to a lone "&".
  EXPECT_EQ(back->Attributes(), top->Attributes());
  Ref<CObject> backText(back->GetChild(0));
  EXPECT_EQ(backText->AsElement()->Text(), u"Fish & <chips> \u00e9\U0001F600");
  EXPECT_EQ(back->GetChildCount(), 2);
  EXPECT_EQ(Written(back), written);
}

// A listener on loopback that a fetch would have to reach: a pending connection shows it was asked.
class LoopbackServer {
 public:
  LoopbackServer() {
    int error = 0;
    // Port 0 asks the system for a free port, so runs side by side do not collide; Url and Port
    // give the one chosen.
    EXPECT_TRUE(m_listener.Listen("127.0.0.1", 0, 8, &error)) << error;
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_listener.Port()) + path; }
  // Accepting takes the connection off the queue, so one connection is reported once and does not
  // show up in a later check.
  bool WasAsked() { return m_listener.Accept(nullptr).IsOpen(); }
  int Port() const { return m_listener.Port(); }

 private:
  kesto::TcpListener m_listener;
};

TEST(ElementTreeTest, OutsideEntitiesAndDocumentTypesAreNeverFetched) {
  LoopbackServer server;
  {
    // The check itself sees a connection that was made.
    kesto::TcpSocket probe;
    std::string error;
    ASSERT_TRUE(probe.Connect("127.0.0.1", server.Port(), &error)) << error;
    // This also removes the probe's connection, so the checks below see only connections that a
    // read made.
    EXPECT_TRUE(server.WasAsked());
  }
  // A document type line is read; the subset it names is not.
  for (const std::string& document : {"<!DOCTYPE scene SYSTEM '" + server.Url("/scene.dtd") + "'><scene a='1'/>",
                                      "<!DOCTYPE scene PUBLIC '-//K//X' '" + server.Url("/p.dtd") + "'><scene a='1'/>",
                                      std::string("<!DOCTYPE scene [<!ELEMENT scene EMPTY>]><scene a='1'/>")}) {
    SCOPED_TRACE(document);
    const ReadResult read = Read(document);
    ASSERT_EQ(read.result, S_OK);
    ASSERT_NE(read.Top(), nullptr);
    EXPECT_EQ(read.Top()->Name(), u"scene");
    EXPECT_FALSE(server.WasAsked());
  }
  const std::string documents[] = {
      "<!DOCTYPE scene [<!ENTITY e SYSTEM '" + server.Url("/entity") + "'>]><scene>&e;</scene>",
      "<!DOCTYPE scene SYSTEM '" + server.Url("/scene.dtd") + "' [<!ENTITY e 'inner'>]><scene>&e;</scene>",
      "<!DOCTYPE scene [<!ENTITY % p SYSTEM '" + server.Url("/param") + "'> %p;]><scene/>",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    const ReadResult read = Read(document);
    // The declaration handler records this code and stops libxml2, and Parse returns a recorded
    // failure before it looks at whether the document was well formed. That is why the exact code
    // is expected, even where the entity is never used.
    EXPECT_EQ(read.result, kXmlDtdProhibited);
    EXPECT_FALSE(read.root);
    EXPECT_FALSE(server.WasAsked());
  }
  CElement* root = nullptr;
  // Both schemes are turned down while the URL is still being taken apart, before a file is looked
  // for.
  EXPECT_EQ(ReadXmlUrl(server.Url("/update.xml"), &root), kXmlUnknownProtocol);
  EXPECT_EQ(ReadXmlUrl("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/u.xml", &root), kXmlUnknownProtocol);
  EXPECT_EQ(root, nullptr);
  EXPECT_FALSE(server.WasAsked());
}

TEST(ElementTreeTest, AnEntityBombFailsWithTheReadersError) {
  std::string bomb = "<?xml version='1.0'?><!DOCTYPE bomb [<!ENTITY a0 'boom'>";
  // Each level holds ten references to the one before, so a9 would expand to 10^9 copies of
  // "boom", about four billion characters. The read ends at the first declaration, a0, so none of
  // this is built.
  for (int i = 1; i < 10; ++i) {
    const std::string previous = "&a" + std::to_string(i - 1) + ";";
    std::string value;
    for (int k = 0; k < 10; ++k) value += previous;
    bomb += "<!ENTITY a" + std::to_string(i) + " '" + value + "'>";
  }
  bomb += "]><bomb>&a9;</bomb>";
  const ReadResult read = Read(bomb);
  EXPECT_EQ(read.result, kXmlDtdProhibited);
  EXPECT_FALSE(read.root);
}

TEST(ElementTreeTest, TheSizeCapRefusesLargerDocuments) {
  XmlReadOptions small;
  small.maxDocumentBytes = 16;
  // This text is 23 bytes. The next one is exactly 16, which passes because only a size above the
  // cap is refused.
  EXPECT_EQ(Read("<scene>12345678</scene>", small).result, kXmlDocumentTooLarge);
  EXPECT_EQ(Read("<scene>1</scene>", small).result, S_OK);
  EXPECT_EQ(XmlReadOptions().maxDocumentBytes, 16u << 20);
}

TEST(ElementTreeTest, TheSizeCapIsASetting) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("kesto_xml_settings_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  kesto::Registry::SetFolder(folder);
  // The Settings key does not exist in the fresh folder, so opening it fails and the options keep
  // their default.
  EXPECT_EQ(XmlReadOptionsFromSettings().maxDocumentBytes, kXmlDefaultDocumentCap) << "unset";
  kesto::HKEY key = nullptr;
  ASSERT_EQ(kesto::RegCreateKeyEx(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Settings", &key), 0);
  kesto::RegSetDword(key, kXmlMaxDocumentBytesValue, 4096);
  kesto::RegCloseKey(key);
  EXPECT_EQ(XmlReadOptionsFromSettings().maxDocumentBytes, 4096u);
  // The registry folder is shared by the whole process, so it is switched away from the temporary
  // one before that is deleted.
  kesto::Registry::SetFolder({});
  std::filesystem::remove_all(folder);
}

TEST(ElementTreeTest, LocalFilesReadByPathAndFileUrl) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("kesto_xml_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The space in the name makes the "%20" case below depend on percent decoding.
  const std::filesystem::path file = folder / "update one.xml";
  std::ofstream(file) << "<scene name='a'><node/></scene>";
  const std::filesystem::path latin = folder / "latin.xml";
  // The lone byte E9 is an accented letter in ISO-8859-1 but not valid UTF-8, so this file reads
  // only if its declaration is followed.
  std::ofstream(latin) << "<?xml version='1.0' encoding='ISO-8859-1'?><scene name='\xE9'/>";
  {
    CElement* root = nullptr;
    ASSERT_EQ(ReadXmlUrl(latin.string(), &root), S_OK) << "a file follows its declaration";
    Ref<CElement> held(root);
    Ref<CObject> top(root->GetChild(0));
    EXPECT_EQ(top->AsElement()->Attributes().at(u"name"), u"\u00e9");
  }

  const struct {
    std::string url;
    HRESULT result;
  } cases[] = {
      {file.string(), S_OK},
      {"file://" + file.string(), S_OK},
      {"FILE://localhost" + (folder / "update%20one.xml").string(), S_OK},
      {"file://otherhost" + file.string(), kXmlUnknownProtocol},
      {(folder / "missing.xml").string(), kXmlObjectNotFound},
      {folder.string(), kXmlObjectNotFound},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    CElement* root = nullptr;
    EXPECT_EQ(ReadXmlUrl(row.url, &root), row.result);
    // Releases the root of a successful read at the end of each round; after a failure the pointer
    // is null and the Ref stays empty.
    Ref<CElement> held(root);
    EXPECT_EQ(bool(held), row.result == S_OK);
  }
  XmlReadOptions small;
  small.maxDocumentBytes = 8;
  CElement* root = nullptr;
  // The file is 31 bytes, so its size on disk alone refuses it, before it is opened.
  EXPECT_EQ(ReadXmlUrl(file.string(), &root, small), kXmlDocumentTooLarge);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vlm
