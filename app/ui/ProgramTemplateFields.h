#pragma once
// The fields of the scene a template read put on the canvas, as the remote-control endpoint fills
// them: field n is the n-th text window of the scene, in node order. Template data messages, the field
// data of a remote read and the external update reply all set texts through here.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class CNode;
class SceneSession;

class ProgramTemplateFields {
public:
  explicit ProgramTemplateFields(SceneSession* session) : m_session(session) {}

  // The text windows of the current channel's scene, in node order.
  std::vector<CNode*> Fields() const;
  // Sets field `number`'s text in the colour and font its attribute codes pick (the codes themselves are
  // taken off); false without that field.
  bool SetText(int number, const std::u16string& text);
  // The texts in order from field 0; empty texts leave their field alone when `skipEmpty`.
  int SetTexts(const std::vector<std::u16string>& texts, bool skipEmpty);
  // The node of that name in a channel's scene (`scene` "@name" a scene of that name or message), the
  // current channel first; null when none.
  CNode* FindNode(const std::string& scene, const std::string& name) const;
  void Redraw();

private:
  SceneSession* m_session;
};

// The program's numbering of plain text windows behind the canvas's field updates: 1124 (field number,
// text) and 1257 (a name, text) go to the canvas first; a scene without that template field or 3D
// template takes the text into its n-th or named text window. 1255, 1256, 1258 and 1624 are the canvas's.
void InstallCanvasFieldHandlers(SceneSession& session, uint32_t canvasReceiver);

// The field data of a remote read, "\text 0\text 1\\": its texts.
std::vector<std::u16string> SplitFieldData(const std::u16string& data);

}  // namespace kesto
