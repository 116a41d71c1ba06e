#pragma once
// The records the first pass of an XML update reads a document into: one channel record, its scenes,
// their transitions, their nodes with one element record each, and below them key frames, fonts,
// template fields and event parameters. Each record owns its children; the second pass fills the
// resolved fields (channel, scene, transition, node, window, style) and reads the rest.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct EFFPAR;

namespace kesto {

class CFrameBuffer;
class CSceneElements;
class CTransformEvent;
class CNode;
class CWindow2D;

struct CTempFrameBuffer;
struct CTempScene;
struct CTempTransition;
struct CTempNode;
struct CTempText;
struct CTemp2dText;

struct CTempKeyFrame {
  std::map<int32_t, double> values;  // by animated parameter
  CTempNode* parent = nullptr;
  int32_t frame = 0;
};

struct CTempFont {
  CTempText* owner = nullptr;
  uint32_t color = 0;
  bool colorGiven = false;
  EFFPAR* style = nullptr;  // the text style record the colour goes into
};

struct CTempPrimitive {
  virtual ~CTempPrimitive() = default;
  // The type id of the scene element the record stands for.
  virtual int GetType() const { return 0; }

  bool fromDocument = true;
  CTempNode* node = nullptr;
};

struct CTempText : CTempPrimitive {
  std::string text;
  std::unique_ptr<CTempFont> font;
};

struct CTemp2dTemplate : CTempText {
  int GetType() const override { return 17; }

  int32_t number = -1;
  std::string name;
  CTemp2dText* owner = nullptr;
};

struct CTemp2dText : CTempText {
  int GetType() const override { return 11; }
  // What the canvas inserts for it: 0 a 2D text window, 1 a crawl, 2 a roll.
  virtual int GetTextKind() const { return 0; }

  std::vector<std::unique_ptr<CTemp2dTemplate>> templates;
  CWindow2D* window = nullptr;
};

struct CTempAnimatedText : CTemp2dText {};

struct CTempCrawl : CTempAnimatedText {
  int GetType() const override { return 1024; }
  int GetTextKind() const override { return 1; }
};

struct CTempRoll : CTempAnimatedText {
  int GetType() const override { return 1025; }
  int GetTextKind() const override { return 2; }
};

struct CTempImage : CTempPrimitive {
  int GetType() const override { return 4; }

  std::string fileName;
  bool sameSize = false;
};

struct CTempMovie : CTempPrimitive {
  int GetType() const override { return 27; }

  std::string fileName;
  bool sameSize = true;
};

struct CTempEventParams {
  virtual ~CTempEventParams() = default;
  // The playback-event type the parameters are for.
  virtual int GetEventType() const { return 0; }

  std::vector<std::string> params;
  bool replace = false;
};

// Parameters of activation playback events: the names of the transitions they activate.
struct CTempEventActivation : CTempEventParams {
  int GetEventType() const override { return 1; }
};

struct CTempEvent : CTempPrimitive {
  int GetType() const override { return 28; }

  int32_t frame = -1;
  std::vector<std::unique_ptr<CTempEventParams>> params;
};

struct CTempNode {
  bool fromDocument = true;
  std::unique_ptr<CTempPrimitive> element;  // none for a "node" element
  CTempTransition* parent = nullptr;
  std::string name;
  std::map<int32_t, CTempKeyFrame> keyFrames;  // by frame
  CNode* node = nullptr;
  int32_t inPoint = -1;
  int32_t outPoint = -1;
  bool proportional = true;
};

struct CTempTransition {
  bool fromDocument = false;
  std::string name = "Default";
  bool autocreate = false;
  CTempScene* parent = nullptr;
  std::vector<std::unique_ptr<CTempNode>> nodes;
  CTransformEvent* transition = nullptr;
};

struct CTempScene {
  bool fromDocument = false;
  std::string name;
  int32_t number = -1;
  bool autocreate = false;
  CTempFrameBuffer* parent = nullptr;
  CSceneElements* scene = nullptr;
  CNode* globalLight = nullptr;
  std::vector<std::unique_ptr<CTempTransition>> transitions;
};

struct CTempFrameBuffer {
  bool fromDocument = false;
  std::vector<std::unique_ptr<CTempScene>> scenes;
  int32_t number = 0;
  bool autocreate = false;
  std::shared_ptr<CFrameBuffer> channel;
};

}  // namespace kesto
