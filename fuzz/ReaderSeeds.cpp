/*
 * Builds starting inputs for the fuzz readers, mostly by letting the program's own writers save
 * small, known objects, with command lines, scripts, OBJ text and an SWF movie put together by
 * hand. MakeReaderSeeds runs the makers one after another. A maker whose writer needs a path saves
 * into the scratch folder, reads the result back with FileBytes and passes it to WriteSeed, which
 * puts it in the target's own folder, behind a selector byte where one is given. The property
 * seeds start from a message seed that must already be under the output folder, and the playlist
 * maker installs a message hub for as long as it runs.
 */
#include "automation/remote/RemoteProtocol.h"
#include "automation/remote/WireFormat.h"
#include "fuzz/ReaderSeeds.h"

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "animation/ClockTimer.h"
#include "animation/ClockTimerDlg.h"
#include "control/ZltCmdProcess.h"
#include "effects/CutEffect.h"
#include "elements/3DObjectPrimitive.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/readers/ClockBench.h"
#include "fuzz/readers/EffectBench.h"
#include "fuzz/readers/PlayListBench.h"
#include "fuzz/readers/XmlBench.h"
#include "fuzz/readers/ZltBench.h"
#include "interchange/QuantelFTPFile.h"
#include "media/ClipData.h"
#include "media/ClipFileView.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "automation/CustomProperties.h"
#include "scripting/PropertyManager.h"
#include "playlist/PlayListColumns.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/xml/Element.h"
#include "text2d/AdvncdTextFX.h"
#include "text2d/Window2D.h"

namespace kesto::fuzz {

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and NULs as they are on disk. A file that cannot be opened gives an
// empty string rather than an error, so callers mostly test the save's result before reading.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A seed file: the selector byte the target reads first (none when negative), then the bytes.
void WriteSeed(const fs::path& file, const std::string& bytes, int selector = -1) {
  // The target's folder is made on first use; an existing seed of the same name is replaced, not
  // appended to.
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // Only the low byte of the selector is written. The stream then takes the string by its size, so
  // NUL bytes inside a binary seed are kept.
  if (selector >= 0) out.put(char(selector));
  out << bytes;
}

// Adds up the bytes and keeps the low eight bits as two lowercase hex digits: "AB" is 0x41 + 0x42
// = 0x83, giving "83". Four chars hold the two digits and the closing NUL.
std::string Checksum(const std::string& line) {
  unsigned sum = 0;
  for (unsigned char c : line) sum += c;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02x", sum & 0xFF);
  return digits;
}

// Widens by putting a zero byte after each char, which is little-endian UTF-16 without a byte
// order mark. This holds for ASCII text only, as a byte above 0x7F would not become its own
// character.
std::string Wide(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// Command lines of every letter, as automation systems send them.
void MakeZeltrinSeeds(const fs::path& out) {
  // Most entries end each command with a carriage return; "unknown" also uses the byte 0x02 around
  // its second command. The "read" line carries a checksum of everything before it: its bytes add
  // up to 1223, or 0x4C7, so "c7" follows the closing backslashes.
  const std::vector<std::pair<const char*, std::string>> lines = {
      {"write", "W\\123\\45\\Alpha\\Beta\\\\\r"},
      {"update", "W\\123\\45\\Alpha\\Beta\\\\\rU\\123\\1\\Gamma\\\\\r"},
      {"attributes", "W\\123\\45\\A\\B\\\\\rC\\123\\1\\2\\\\\rF\\123\\0\\3\\\\\r"},
      {"memory-update", "U\\*\\Title\\0\\Text\\\\\r"},
      {"folder", "M\\sub\\\\\r"},
      {"read", "V\\5\\3\\1\\1\\123\\1\\\\" + Checksum("V\\5\\3\\1\\1\\123\\1\\\\") + "\r"},
      {"play", "V\\6\\1\\\\\r"},
      {"machine", "v\\7\\5\\\\\r"},
      {"key", "Y\\\xCE\\\\\r"},
      {"repeat", "Q\\\\\r"},
      {"macro", "E\\Run~Stop\\\\\r"},
      {"reply", "R\\Field\\\\\r"},
      {"unknown", "K\\1\\\\\r\x02V\\1\\\\\x02"},
  };
  for (const auto& [name, line] : lines) {
    // Selector 0 is even, so ReadZeltrinLines takes these bytes as 8-bit text.
    WriteSeed(out / "zeltrin" / (std::string(name) + ".txt"), line, 0);
  }
  // The odd selector has to go with the widened text: with an even one the reader would take each
  // zero byte as a character of its own.
  WriteSeed(out / "zeltrin" / "wide-write.txt", Wide("W\\124\\45\\Wide\\\\\r"), 1);
}

// Template data messages as W writes them, in both text forms.
void MakeTemplateDataSeeds(const fs::path& out) {
  // One bench serves all six runs, three commands in two text forms. Each command writes message
  // 123, so the same file name, 00000123.kst, is read back each time.
  ZltBench& bench = ZltBench::Get();
  const std::vector<std::pair<const char*, std::u16string>> commands = {
      {"two-fields", u"W\\123\\45\\Alpha\\Beta\\\\"},
      {"attributes", u"W\\123\\45\\\t[C02]Red\\\t[F03]Font\\\\"},
      {"empty", u"W\\123\\45\\\\"},
  };
  for (const auto& [name, command] : commands) {
    for (bool wide : {false, true}) {
      // Resetting before each command keeps what an earlier one left on the bench out of the next
      // seed.
      bench.Reset();
      // The narrow form is made by cutting each UTF-16 unit down to a char, which loses nothing
      // while the commands above stay ASCII.
      if (wide) bench.Endpoint().ExecuteCommandWide(command, nullptr, true);
      else bench.Endpoint().ExecuteCommand(std::string(command.begin(), command.end()), nullptr, true);
      WriteSeed(out / "template" / (std::string(name) + (wide ? "-wide.kst" : ".kst")),
                FileBytes(bench.Messages() / "00000123.kst"));
    }
  }
  // Leaves the bench reset for whoever uses it next, since the last command would otherwise remain
  // on it.
  bench.Reset();
}

// The hub must outlive both benches. Each bench lives in a block of its own, so it is destroyed
// while the hub is still installed; only then are the remaining messages pumped and the global
// pointer cleared, before the hub itself goes out of scope.
void MakePlayListSeeds(const fs::path& out, const fs::path& scratch) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  {
    PlayListBench playlist(hub);
    CPlayListLine* first = playlist.Grid().GetLineAt(0);
    first->SetField(plcol::kControl, "Wait For Key");
    first->SetField(plcol::kFileName, "00000012.kst");
    first->SetField(plcol::kEffect, "Dissolve/Wipe");
    auto in = CreateCutEffectParams("Dissolve");
    auto leave = CreateCutEffectParams("Wipe");
    // The two parameter objects follow the order of the name, Dissolve before the slash and Wipe
    // after it. Both are moved in, so neither local may be used afterwards.
    first->SetCutEffectParams("Dissolve/Wipe", std::move(in), std::move(leave));
    // Ten different values, so each slot can be told apart in the saved file. A count below ten
    // would not compile, and a larger one would leave the further slots at zero.
    const int32_t values[kEffectParamCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    first->SetEffectParams(plcol::kEffect, values);
    CPlayListLine* second = playlist.Grid().GetLineAt(1);
    second->SetField(plcol::kControl, "Delay");
    second->SetField(plcol::kParameter, "00:00:05:00");
    second->SetField(plcol::kChannel, "2");
    const fs::path saved = scratch / "seed.ply";
    // The seed has a selector byte 0 ahead of the saved bytes, so it is not itself a playlist file
    // that could be opened directly.
    if (playlist.doc->OnSaveDocument(saved.string())) WriteSeed(out / "playlist" / "two-lines.ply", FileBytes(saved), 0);
  }
  {
    // A second, untouched bench gives the playlist as it is saved before any field is set.
    PlayListBench playlist(hub);
    const fs::path saved = scratch / "empty.ply";
    if (playlist.doc->OnSaveDocument(saved.string())) WriteSeed(out / "playlist" / "empty.ply", FileBytes(saved), 0);
  }
  hub.PumpMessages();
  SetMessageHub(nullptr);
}

void MakeTextEffectSeeds(const fs::path& out, const fs::path& scratch) {
  // The two records differ on purpose of coverage: the first sets direction, duration and blur,
  // the second fade rate and scaling, so between them more fields hold set values than either
  // would alone.
  TextEffectRecord in, leave;
  in.valid = 1;
  in.SetName("Fly in");
  in.direction = TextEffectRecord::kLeftToRight;
  in.duration = 25;
  in.blurWidth = 4;
  in.blurHeight = 2;
  leave.valid = 1;
  leave.SetName("Fade out");
  leave.use = 1;
  leave.fadeRate = 50;
  leave.scaling = TextEffectRecord::kToBoth;
  leave.scale = 0.5;
  CAdvncdTextFX effects(&in, &leave);
  const fs::path saved = scratch / "seed.tfx";
  // Passing false makes this call save; the file is read back only when it reports success.
  if (effects.SerializeFile(saved.string(), false)) WriteSeed(out / "textfx" / "fly-fade.tfx", FileBytes(saved));
  TextEffectFile::ForgetFolder();
}

void MakeMacroSeeds(const fs::path& out, const fs::path& scratch) {
  CScriptEditorDoc document;
  document.View().SetText("' Lower third\r\nSub Main()\r\n  Kesto.ZltCommand \"V\\5\\1\\\\\"\r\nEnd Sub\r\n");
  document.SetOnLoad("Main");
  // The same document is written under both names. The selectors follow ReadMacroFile, where an
  // odd first byte means a plain macro file and an even one a macro message.
  for (const auto& [name, selector] : {std::pair{"plain.kmx", 1}, std::pair{"message.kst", 0}}) {
    const fs::path saved = scratch / name;
    // Write answers 0 on success, unlike the savers here that answer true.
    if (document.Write(saved.string()) == 0) WriteSeed(out / "macro" / name, FileBytes(saved), selector);
  }
}

// Four corners and three faces that between them use the forms v/vt/vn, v//vn and v alone. Indices
// count from 1. The last face, 4 3 1, has the corners of the second one in reverse order, so it
// faces the other way.
const char* const kObjText =
    "# two triangles\nmtllib none.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
    "g front\nusemtl wood\nf 1/1/1 2/2/1 3/3/1\nf 1//1 3//1 4//1\ng back\nf 4 3 1\n";

void MakeModelSeeds(const fs::path& out, const fs::path& scratch) {
  const fs::path obj = scratch / "seed.obj";
  // The stream is a temporary, closed at the end of this statement, so the text is complete on
  // disk when Create3DObjectPrimitive opens the file below.
  std::ofstream(obj, std::ios::binary) << kObjText;
  WriteSeed(out / "model" / "square.obj", kObjText, 0);
  // The 3D Studio file, as modelling programs write it.
  const fs::path studio = scratch / "seed.3ds";
  Lib3dsFile* file = lib3ds_file_new();
  Lib3dsMesh* mesh = lib3ds_mesh_new("Square");
  lib3ds_mesh_new_point_list(mesh, 4);
  // The same unit square as in the OBJ text, but the faces below index it from 0: {0, 1, 2} and
  // {0, 2, 3} share the diagonal from corner 0 to corner 2.
  const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) mesh->pointL[i].pos[c] = points[i][c];
  lib3ds_mesh_new_face_list(mesh, 2);
  const Lib3dsWord faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) mesh->faceL[f].points[c] = faces[f][c];
  // From here the file owns the mesh, and lib3ds_file_free releases both, so the mesh must not be
  // freed separately.
  lib3ds_file_insert_mesh(file, mesh);
  const bool saved = lib3ds_file_save(file, studio.c_str());
  lib3ds_file_free(file);
  if (saved) WriteSeed(out / "model" / "square.3ds", FileBytes(studio), 1);
  // The element's own object file, saved from the model it read.
  std::unique_ptr<CPrimitive> model(Create3DObjectPrimitive(obj.string(), false, false));
  const fs::path object = scratch / "seed.3do";
  // The cast gives null both when no model was created and when it is of another class; either way
  // the ".3do" seed is skipped.
  auto* element = dynamic_cast<C3DObjectPrimitive*>(model.get());
  if (element) element->modelPath.clear();  // the scratch folder's name is no part of the record
  if (element && element->Save3DObjectFile(object.string()))
    WriteSeed(out / "model" / "square.3do", FileBytes(object), 2);
}

// Appends the low byte first, so 0x0C00 becomes the bytes 00 0C.
void PutWord(std::string& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}

// A tag with a short header (code and length in one word).
std::string Tag(uint16_t code, const std::string& body) {
  std::string tag;
  // The length has the low six bits and the code the rest: code 9 with 3 bytes is 9 * 64 + 3 =
  // 0x0243, stored as 43 02. A body must stay under 63 bytes, because 63 announces the long header
  // form, which is not written here.
  PutWord(tag, uint16_t((code << 6) | body.size()));
  return tag + body;
}

// An uncompressed movie: a 550 x 400 stage, a background colour, one frame, its end.
void MakeSwfSeeds(const fs::path& out) {
  std::string body;
  // The explicit count of 9 is needed because the bytes contain NULs, where a plain literal would
  // end. Five bits of size and four values of 15 bits make 65 bits, rounded up to 9 bytes; at 20
  // twips a pixel, 11000 by 8000 is 550 by 400.
  body += std::string("\x78\x00\x05\x5F\x00\x00\x0F\xA0\x00", 9);  // RECT of 15 bits: 0..11000, 0..8000 twips
  // The rate is 8.8 fixed point: 0x0C in the high byte is 12 and the fraction is zero. The next
  // word is the frame count.
  PutWord(body, 0x0C00);                                             // 12 frames a second
  PutWord(body, 1);
  body += Tag(9, std::string("\x20\x40\x60", 3));  // SetBackgroundColor
  body += Tag(1, "");                               // ShowFrame
  body += Tag(0, "");                               // End
  std::string file = "FWS";
  file += char(6);
  // The length counts the whole file, including the 8 bytes of signature, version and length
  // itself. The body here is 9 + 4 + 5 + 2 + 2 = 22 bytes, so 30 is stored, low byte first.
  const uint32_t length = uint32_t(8 + body.size());
  for (int i = 0; i < 4; ++i) file += char(length >> (8 * i));
  WriteSeed(out / "swf" / "stage.swf", file + body);
}

void MakeQuantelSeeds(const fs::path& out) {
  QuantelHeaderInfo header;
  header.volume = 1;
  header.width = 720;
  header.height = 576;
  header.title = "Election graphic";
  header.owner = "News";
  header.category = "Stills";
  // A line break inside a value, which the line-based text form has to carry through.
  header.description = "Results: two lines\nin one";
  header.updated = "2026-12-17 03:00";
  header.aspect = "PAL";
  WriteSeed(out / "quantel" / "picture.txt", WriteQuantelHeader(header));
}

// The Clock/Timer page's file of a scene with a clock and a timer.
void MakeClockSeeds(const fs::path& out, const fs::path& scratch) {
  CSceneGraph scene(false, nullptr);
  for (const auto& [name, kind] : {std::pair{"Clock", int(CWindow2D::kClock)}, std::pair{"Countdown", int(CWindow2D::kTimerDown)}}) {
    auto* node = new CNode(new CClockTimer(nullptr, kind), &scene, true);
    node->SetName(name);
    scene.AddNode(node, nullptr, -1, true);
  }
  // The page points to the host and the host to the scene, so they are declared in this order and
  // destroyed in reverse.
  ClockPageHost host(&scene);
  CClockTimerDlg page(&host);
  // The list is refreshed once both nodes are in the scene, and before SaveClocks writes the file.
  page.UpdateClockTimerList(true);
  const fs::path saved = scratch / "seed.clk";
  if (page.SaveClocks(saved.string())) WriteSeed(out / "clocks" / "clock-and-timer.clk", FileBytes(saved));
}

// The effect file of an animated text window, as Record saves one.
void MakeEffectSeeds(const fs::path& out, const fs::path& scratch) {
  // The calling thread is named as the user-interface thread before the document is created and
  // changed on it.
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  ITimelineDocHost host;
  CTimelineDoc doc(&host);
  BuildEffectScene(doc);
  const fs::path saved = scratch / "seed.efx";
  if (doc.SerializeEffectFile(saved.string(), false)) WriteSeed(out / "effects" / "text-window.efx", FileBytes(saved));
}

void MakeClipSeeds(const fs::path& out, const fs::path& scratch) {
  CClipData clip;
  clip.DeviceLabel = "Clip 1";
  clip.HardwareName = "Tavisk";
  // The points keep the order a valid clip has: in at 10, out at 250, both within the length of
  // 300.
  clip.InPoint = 10;
  clip.OutPoint = 250;
  clip.Length = 300;
  clip.FileName = "D:\\Clips\\Opener.avi";
  clip.Flags = CClipData::FlagVideo | CClipData::FlagAudio | CClipData::FlagLoop;
  clip.KeyDelay = 2;
  clip.LoopFrame = 12;
  const fs::path saved = scratch / "seed.ccf";
  WriteClipFile(saved.string(), clip);
  WriteSeed(out / "clip" / "opener.ccf", FileBytes(saved));
}

// The scene the property containers are kept for: one element of each container's name.
class PropertyScene : public IPropertyScene {
public:
  void ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>& fn) override {
    // The callback gets a borrowed element and no property map.
    for (const auto& element : elements) fn(element.get(), nullptr);
  }
  // Owns the elements, so the scene has to stay alive until the save that walks them is done.
  std::vector<std::unique_ptr<CPrimitive>> elements;
};

// A message file with its property section appended, as a save with macro properties writes it.
void MakePropertySeeds(const fs::path& out, const fs::path& scratch, const fs::path& message) {
  // Works on a copy, since the save appends to the file and the message seed itself must stay as
  // it was.
  const fs::path saved = scratch / "properties.kst";
  std::error_code ec;
  // The error code overload keeps a failed copy from throwing; the test of ec below then skips the
  // seed.
  fs::copy_file(message, saved, fs::copy_options::overwrite_existing, ec);
  CPropertyManager properties;
  PropertyScene scene;
  for (int32_t type : {2, 11}) {
    scene.elements.push_back(std::make_unique<CPrimitive>(false));
    // Each element takes the name its container was created under, which ties the two together
    // when the scene is walked.
    scene.elements.back()->name = properties.CreateContainerForType(type);
  }
  properties.SetSceneRecord(&scene);
  if (!ec && properties.SaveToFile(saved.string())) WriteSeed(out / "properties" / "two-containers.kst", FileBytes(saved));
}

// XML scene updates written by the element writer: every level and element kind with their attributes,
// and implied levels around a lone event. The first byte 0 hands the text over, 1 a file.
vlm::CElement* XmlElement(const char16_t* name, vlm::CObject* parent,
                          std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
  // A child is returned as a borrowed pointer, valid while its parent lives. Without a parent the
  // new reference stays with the caller, and both roots below go straight into a Ref.
  auto* element = new vlm::CElement(name, parent);
  for (const auto& [key, value] : attributes) element->SetAttribute(key, value);
  if (parent) element->Release();  // the parent's list holds it
  return element;
}

void MakeXmlUpdateSeeds(const fs::path& out) {
  // Values are written in differing forms: "true" and "TRUE", colours as hex and as decimal, and a
  // position with an exponent, -1.25e1 for -12.5. The ampersand and angle brackets in the title's
  // text must be escaped by the writer.
  vlm::Ref<vlm::CElement> channel(XmlElement(u"framebuffer", nullptr, {{u"number", u"1"}, {u"autocreate", u"true"}}));
  vlm::CElement* scene = XmlElement(u"scene", channel.Get(), {{u"name", u"News"}, {u"number", u"0"}});
  vlm::CElement* transition = XmlElement(u"transition", scene, {{u"name", u"Effect In"}, {u"autocreate", u"TRUE"}});
  vlm::CElement* window = XmlElement(u"textwindow", transition,
                                     {{u"name", u"Title"}, {u"text", u"Results & <totals>"}, {u"inpoint", u"0"},
                                      {u"outpoint", u"50"}, {u"proportional", u"false"}});
  XmlElement(u"font", window, {{u"color", u"0x00FF8000"}});
  vlm::CElement* field = XmlElement(u"template", window, {{u"number", u"5"}, {u"name", u"Score"}, {u"text", u"12"}});
  XmlElement(u"font", field, {{u"color", u"255"}});
  XmlElement(u"keyframe", window, {{u"frame", u"10"}, {u"posXr", u"0.5"}, {u"posYr", u"-1.25e1"}});
  // A second keyframe at frame 10 of the same window, setting another axis than the first.
  XmlElement(u"keyframe", window, {{u"frame", u"10"}, {u"posZr", u"3"}});
  XmlElement(u"crawl", transition, {{u"name", u"Ticker"}, {u"text", u"It's news"}});
  XmlElement(u"roll", transition, {{u"name", u"Credits"}, {u"text", u"{\\rtf1 Cast}"}});
  XmlElement(u"image", transition, {{u"name", u"Logo"}, {u"filename", u"logo.png"}, {u"samesize", u"true"}});
  XmlElement(u"movie", transition, {{u"name", u"Clip"}, {u"filename", u"clip.avi"}, {u"samesize", u"false"}});
  vlm::CElement* node = XmlElement(u"node", transition, {{u"name", u"Box"}, {u"inpoint", u"4"}});
  XmlElement(u"keyframe", node, {{u"frame", u"20"}, {u"posXr", u"1"}});
  const std::string full = WrittenXml(*channel.Get());
  // The same text is used twice, to be taken once as handed-over text and once as a file.
  WriteSeed(out / "xml" / "every-kind.xml", full, 0);
  WriteSeed(out / "xml" / "every-kind-file.xml", full, 1);

  vlm::Ref<vlm::CElement> event(XmlElement(u"Event", nullptr, {{u"name", u"Cues"}, {u"frame", u"12"}}));
  // The list has an empty entry between two commas and a tab before its last name.
  XmlElement(u"activation", event.Get(), {{u"params", u"In, Out,,\tBack"}, {u"replace", u"true"}});
  event->SetText(u"ignored text");
  WriteSeed(out / "xml" / "lone-event.xml", WrittenXml(*event.Get()), 0);
}

// Macros written with classes, code given as text and For Each over a collection, as the script
// engine runs them.
void MakeScriptSeeds(const fs::path& out) {
  // In the first script a and b end up linked to each other, so clearing both variables does not
  // drop the last reference to either. In the second, y is local to Local_, so the Eval outside it
  // gives "42True"; the text run last lacks its End If and raises an error that Resume Next passes
  // over. The third leaves its first loop early at 20.
  const std::vector<std::pair<const char*, const char*>> scripts = {
      {"classes.vbs",
       "Class Item\r\n"
       "  Private m_name\r\n"
       "  Public NextItem\r\n"
       "  Private Sub Class_Initialize : Set NextItem = Nothing : End Sub\r\n"
       "  Private Sub Class_Terminate : Kesto.Status \"gone\" : End Sub\r\n"
       "  Public Default Property Get Name : Name = m_name : End Property\r\n"
       "  Public Property Let Name(v) : m_name = v : End Property\r\n"
       "  Public Function Link(other) : Set NextItem = other : Set Link = Me : End Function\r\n"
       "End Class\r\n"
       "Set a = New Item : a.Name = \"a\"\r\n"
       "Set b = New Item : b.Name = \"b\"\r\n"
       "a.Link(b).NextItem.Link a\r\n"
       "Kesto.Status a.NextItem\r\n"
       "Kesto.Keep b\r\n"
       "Set a = Nothing : Set b = Nothing\r\n"},
      {"execute.vbs",
       "ExecuteGlobal \"Function Twice(x) : Twice = x * 2 : End Function\"\r\n"
       "Sub Local_ : Execute \"y = Twice(4) : Kesto.Status y\" : End Sub\r\n"
       "Local_\r\n"
       "Kesto.Status Eval(\"Twice(21) & IsEmpty(y)\")\r\n"
       "On Error Resume Next\r\n"
       "Execute \"x = 1\" & vbLf & \"If x Then\"\r\n"
       "Kesto.Status Err.Number\r\n"},
      {"foreach.vbs",
       "For Each n In Kesto.Items\r\n"
       "  total = total + n\r\n"
       "  If n = 20 Then Exit For\r\n"
       "Next\r\n"
       "For Each n In Array(1, 2)\r\n"
       "  total = total + n\r\n"
       "Next\r\n"
       "Kesto.Status total\r\n"},
  };
  for (const auto& [name, text] : scripts) WriteSeed(out / "script" / name, text);
}

// A client's conversation on the automation socket, written by the protocol's own writer: hello, the
// root, a name lookup, calls with a text and with an array of values (a date among them), a release.
void MakeSocketSeeds(const fs::path& out) {
  using namespace remote;
  std::string bytes;
  // Takes the payload by value and empties it with Take, so each writer serves one frame. The
  // frames are joined without separators in the order of the calls, as a stream would carry them.
  auto frame = [&](uint16_t type, WireWriter payload) {
    const std::vector<uint8_t> encoded = EncodeWireFrame(type, payload.Take());
    bytes.append(encoded.begin(), encoded.end());
  };
  frame(kHello, {});
  frame(kCreateRoot, {});
  WireWriter names;
  names.U32(1);
  names.Text("Status");
  frame(kGetIds, std::move(names));
  WireWriter status;
  status.U32(1);
  status.I32(1);
  // Fields go out in the order they are written here, so that order is the request's layout. The 1
  // on the next line matches the single value that follows.
  status.U16(DISPATCH_METHOD);
  status.U16(1);
  WriteValue(status, Variant(std::string("On air")), nullptr);
  frame(kInvoke, std::move(status));
  SafeArray values = SafeArray::Vector(VT_VARIANT, 3);
  values.PutAt(0, Variant(int32_t(7)));
  // A date is a count of days with the time as its fraction, so .5 means noon.
  values.PutAt(1, Variant::Date(45000.5));
  values.PutAt(2, Variant(std::string("text")));
  WireWriter keep;
  keep.U32(1);
  keep.I32(2);
  keep.U16(DISPATCH_METHOD);
  keep.U16(1);
  // The array is filled before it is moved into the one argument; it must not be touched
  // afterwards.
  WriteValue(keep, Variant::Array(std::move(values)), nullptr);
  frame(kInvoke, std::move(keep));
  WireWriter release;
  release.U32(1);
  frame(kRelease, std::move(release));
  WriteSeed(out / "socket" / "root-calls.wire", bytes);
}

}  // namespace

// The makers share one scratch folder, so their file names in it must stay different from each
// other.
void MakeReaderSeeds(const fs::path& out) {
  const fs::path scratch = ScratchFolder();
  MakeZeltrinSeeds(out);
  MakeTemplateDataSeeds(out);
  MakePlayListSeeds(out, scratch);
  MakeTextEffectSeeds(out, scratch);
  MakeMacroSeeds(out, scratch);
  MakeModelSeeds(out, scratch);
  MakeSwfSeeds(out);
  MakeQuantelSeeds(out);
  MakeClockSeeds(out, scratch);
  MakeClipSeeds(out, scratch);
  MakeEffectSeeds(out, scratch);
  // This message must exist before the call, so the message seeds have to be written into the same
  // output folder first; otherwise no property seed is made.
  MakePropertySeeds(out, scratch, out / "message" / "empty.kst");
  MakeXmlUpdateSeeds(out);
  MakeScriptSeeds(out);
  MakeSocketSeeds(out);
}

}  // namespace kesto::fuzz
