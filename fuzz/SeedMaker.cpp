// kesto_fuzz_seeds <folder>: the seed corpora of the fuzz targets, written by the program's own writers
// (messages saved by the document, scene and element records, settings exports, 3D text archives, and
// the later readers' files and command lines), one folder per target. The suite reads the committed copies in fuzz/seeds/ as well.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "animation/ClockTimer.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/Background.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/ReaderSeeds.h"
#include "fuzz/Text3DSeeds.h"
#include "platform/Archive.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"
#include "platform/testing/EglContext.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace fs = std::filesystem;
using namespace kesto;

namespace {

// Replaces any earlier file, and an empty vector gives an empty file. The stream is a temporary,
// so the bytes are on disk when the call returns.
void WriteFile(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs the callback against a storing archive and returns the bytes it produced. The archive is
// flushed and destroyed in the inner block before the stream gives up its buffer, so nothing can
// still be pending in it.
std::vector<uint8_t> Stored(const std::function<void(Archive&)>& write) {
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    write(ar);
    ar.Flush();
  }
  return stream.Detach();
}

// Wraps the element in a node and names it before it joins the graph at the top level. The
// returned node is for further setup, such as adding keys, and is not the caller's to delete.
CNode* AddNode(CSceneGraph& graph, CPrimitive* element, const std::string& name) {
  auto* node = new CNode(element, &graph, true);
  node->SetName(name);
  graph.AddNode(node, nullptr, -1, true);
  return node;
}

// The scenes every message and scene record seed is made of.
struct SceneSeed {
  // Becomes the stem of the seed's file names. The name "empty" is relied on elsewhere:
  // MakeReaderSeeds builds its property seed from message/empty.kst.
  const char* name;
  // Fills a fresh document; the scratch folder is for files an element has to be loaded from.
  std::function<void(CTimelineDoc&, CSceneGraph&, const fs::path& scratch)> build;
};

std::vector<SceneSeed> SceneSeeds() {
  return {
      {"empty", [](CTimelineDoc&, CSceneGraph&, const fs::path&) {}},
      {"background", [](CTimelineDoc& doc, CSceneGraph&, const fs::path&) {
         doc.SetBackground(new CBackground(0, 0x204060, 1.0f), true);
       }},
      {"text-window", [](CTimelineDoc&, CSceneGraph& graph, const fs::path&) {
         auto* window = new CWindow2D();
         // The colour table starts with an empty entry 0, so \cf1 picks the red one after it.
         window->ReadRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\qc Top \\b\\cf1 story\\par second row}");
         AddNode(graph, window, "Lower third");
       }},
      {"picture", [](CTimelineDoc&, CSceneGraph& graph, const fs::path& scratch) {
         std::vector<uint8_t> rgba(6 * 5 * 4);
         // Gives neighbouring bytes different values; the product wraps at 256, so byte 37 holds
         // 259 - 256 = 3.
         for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7);
         const fs::path png = scratch / "picture.png";
         WriteRgbaPng(png, rgba.data(), 6, 5);
         auto* image = new C2DObjectPrimitive();
         // Needs the GL context that main makes current, since the pixels are embedded from a
         // texture.
         image->LoadImage(png.string(), true);
         AddNode(graph, image, "Logo");
       }},
      {"animated", [](CTimelineDoc&, CSceneGraph& graph, const fs::path&) {
         CNode* node = AddNode(graph, new C2DObjectPrimitive(), "Mover");
         node->SetKey(XPosition, 0, -1.0, ModeDefault, true);
         node->SetKey(XPosition, 45, 1.0, ModeDefault, true);
         // Keys hold doubles, so the packed colour is stored as the number 16744512, which a
         // double represents exactly.
         node->SetKey(RGBADiffuse, 20, double(0x00FF8040), ModeDefault, true);
         AddNode(graph, new CPrimitive(false), "Group");
       }},
      {"objects", [](CTimelineDoc&, CSceneGraph& graph, const fs::path& scratch) {
         // The scene's own objects and the element kinds a message may hold besides pictures and text.
         for (int32_t type : {TypeOrthoCamera, TypeDirectionalLight, TypePositionalLight, TypeSpotLight, TypeLoop,
                              TypeCameraTarget, TypeEvent, TypeSplineWindow})
           if (CPrimitive* element = CreateElement(type)) AddNode(graph, element, "Type " + std::to_string(type));
         AddNode(graph, new CClockTimer(nullptr, CWindow2D::kClock), "Clock");
         const fs::path obj = scratch / "objects.obj";
         // The temporary stream closes here, before the model is read from the same path.
         std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n";
         if (CPrimitive* model = Create3DObjectPrimitive(obj.string(), false, false)) AddNode(graph, model, "Model");
       }},
  };
}

class SeedHost : public ITimelineDocHost {
public:
  // Keeps the document's message instead of showing it, so that a failed save can be explained on
  // stderr.
  void ShowMessage(const std::string& text) override { lastMessage = text; }
  std::string lastMessage;
};

void MakeMessageSeeds(const fs::path& out, const fs::path& scratch) {
  // Set before the first document exists, as the documents below are built and saved on this
  // thread.
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  for (const SceneSeed& seed : SceneSeeds()) {
    SeedHost host;
    CTimelineDoc doc(&host);
    CSceneGraph* graph = doc.GetSceneGraph();
    seed.build(doc, *graph, scratch);
    const fs::path message = out / "message" / (std::string(seed.name) + ".kst");
    fs::create_directories(message.parent_path());
    // A failed save is only reported; the scene and image records of the same seed are still
    // written from memory.
    if (!doc.OnSaveDocument(fs::absolute(message).string()))
      std::fprintf(stderr, "cannot save %s: %s\n", message.c_str(), host.lastMessage.c_str());
    // The version 17 must match the one SceneRecordFuzzer loads with, or these records would be
    // read under another layout.
    WriteFile(out / "scene" / (std::string(seed.name) + ".bin"),
              Stored([&](Archive& ar) { graph->SerializeSceneRecord(ar, 17); }));
    // Starting from null gives the first node. Each 2D image element found is also stored alone,
    // named after seed and node, as in picture-Logo.bin.
    for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
      if (auto* image = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive()))
        WriteFile(out / "image" / (std::string(seed.name) + "-" + node->GetName() + ".bin"),
                  Stored([&](Archive& ar) { image->Serialize(ar); }));
  }
}

void MakeRtfSeeds(const fs::path& out) {
  const char* texts[] = {
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 DejaVu Sans;}}\\f0\\fs48 Plain \\f1\\i italic\\par}",
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\qr\\cf1 red \\cf2 blue\\par\\ql left}",
      "{\\rtf1\\uc1\\u1488?\\u1489? \\'e9t\\'e9 {\\*\\unknown skipped} end}",
  };
  int n = 0;
  for (const char* text : texts) {
    const std::string s(text);
    WriteFile(out / "rtf" / ("text-" + std::to_string(++n) + ".rtf"), std::vector<uint8_t>(s.begin(), s.end()));
  }
}

// Overwrites four bytes in place, low byte first: 124 at offset 4 becomes 7C 00 00 00. The vector
// must already reach to at + 3.
void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A DDS header and its surface: uncompressed 32-bit, or DXT1 blocks.
std::vector<uint8_t> DdsFile(uint32_t width, uint32_t height, const char* fourCC, const std::vector<uint8_t>& pixels) {
  // Four bytes of signature and a 124-byte header; fields not set below stay zero. The pixels
  // follow unchecked, so the caller must pass as many as the size and format need.
  std::vector<uint8_t> b(128, 0);
  std::copy_n("DDS ", 4, b.begin());
  PutWord(b, 4, 124);
  PutWord(b, 8, 0x1007);
  PutWord(b, 12, height);
  PutWord(b, 16, width);
  PutWord(b, 28, 1);
  PutWord(b, 76, 32);
  // A four-character code marks block-compressed data. Without one, the masks describe 32-bit
  // pixels with red in the lowest byte, so the bytes lie in R, G, B, A order.
  if (fourCC) {
    PutWord(b, 80, 0x4);
    std::copy_n(fourCC, 4, b.begin() + 84);
  } else {
    PutWord(b, 80, 0x41);
    PutWord(b, 88, 32);
    PutWord(b, 92, 0x000000FF);
    PutWord(b, 96, 0x0000FF00);
    PutWord(b, 100, 0x00FF0000);
    PutWord(b, 104, 0xFF000000);
  }
  PutWord(b, 108, 0x1000);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

void MakeDdsSeeds(const fs::path& out) {
  WriteFile(out / "dds" / "rgba-4x4.dds", DdsFile(4, 4, nullptr, std::vector<uint8_t>(4 * 4 * 4, 0x80)));
  // 8 by 8 pixels are four blocks of 4 by 4, at 8 bytes each for DXT1. The DXT5 picture below is a
  // single block of 16 bytes.
  WriteFile(out / "dds" / "dxt1-8x8.dds", DdsFile(8, 8, "DXT1", std::vector<uint8_t>(4 * 8, 0x5A)));
  WriteFile(out / "dds" / "dxt5-4x4.dds", DdsFile(4, 4, "DXT5", std::vector<uint8_t>(16, 0xA5)));
}

void MakeRegistrySeeds(const fs::path& out, const fs::path& scratch) {
  // Comes before any key is created, so that the settings land in the scratch folder.
  Registry::SetFolder(scratch / "settings");
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Profiles\\Default", &key);
  RegSetString(key, "Name", "Default");
  RegSetDword(key, "Channels", 2);
  const BYTE bytes[] = {0, 1, 2, 0xFE, 0xFF};
  RegSetBinary(key, "Palette", bytes);
  // Line breaks in both the name and the value, which the line-based export has to represent.
  RegSetString(key, "Two\nlines", "a\r\nb");
  RegCloseKey(key);
  RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Other\\Skipped", &key);
  RegSetDword(key, "Value", 7);
  RegCloseKey(key);
  // The first export holds only the Velmar keys. The second also holds Software\Other, which lies
  // outside the prefix RegistryFuzzer allows, so its filter has something to skip.
  for (const char* subKey : {"Software\\Velmar", "Software"}) {
    std::string text;
    if (Registry::Export(HKEY_CURRENT_USER, subKey, &text) != ERROR_SUCCESS) continue;
    const std::string name = std::string(subKey) == "Software" ? "software.reg" : "velmar.reg";
    WriteFile(out / "registry" / name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Removes the sample keys again so that the makers that follow start from empty settings.
  RegDeleteTree(HKEY_CURRENT_USER, "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kesto_fuzz_seeds <folder>\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path scratch = kesto::fuzz::ScratchFolder();
  // Comes before the scenes are built, because the "objects" seed creates its elements by type
  // number.
  kesto::fuzz::RegisterProgramElements();
  // Pictures are embedded from the textures they were loaded into: a GL context of its own, off-screen.
  kesto::testing::EglContext gl;
  // Without a context the run goes on, as only the embedded pictures depend on one.
  if (gl.Ok()) gl.MakeCurrent();
  // Has to come before MakeReaderSeeds, which copies message/empty.kst from the same output
  // folder.
  MakeMessageSeeds(out, scratch);
  MakeRtfSeeds(out);
  MakeDdsSeeds(out);
  MakeRegistrySeeds(out, scratch);
  kesto::fuzz::MakeText3DSeeds(out);
  kesto::fuzz::MakeReaderSeeds(out);
  return 0;
}
