/*
 * Copies the bound element's values into display fields and writes the operator's edits back,
 * recording script lines for some of them. C2DObjectDialogView drives the binding: a selection
 * hint runs FollowSelection, ShowObjectDialog, Bind and Refresh in turn, while a deletion or batch
 * hint ends in Unbind. The dialog holds plain pointers to node and element, so Unbind has to come
 * before they go. Services may be left empty, so each callback is tested before it is called.
 */
#include "properties/2DObjectDialog.h"

#include <cstdio>

#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

std::string Format(const char* format, auto... values) {
  // Longer results are cut to 127 characters plus the terminator.
  char text[128];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// A name as it stands between the quotation marks of a script line.
std::string Quoted(const std::string& text) {
  // A quotation mark is doubled so that it does not end the script string early: a"b becomes a""b.
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out;
}

}  // namespace

C2DObjectDialog::C2DObjectDialog(Services services) : m_services(std::move(services)) {}

// ---- binding ----

void C2DObjectDialog::ShowObjectDialog(CTimelineDoc* doc, CNode* node, const std::optional<double>& xScale,
                                       const std::optional<double>& yScale) {
  auto* element = node ? dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive()) : nullptr;
  if (!element) {
    // The earlier binding stays in place here; a deletion hint clears it later if that node goes.
    if (m_visible) Hide();
    return;
  }
  Bind(doc, node, element, xScale, yScale);
  // Must follow Bind, since it reads the element and scales stored there. The fields are filled
  // even when the preference keeps the window hidden.
  Refresh();
  if (!m_visible && m_services.showPreference && m_services.showPreference()) Show();
}

void C2DObjectDialog::Bind(CTimelineDoc* doc, CNode* node, C2DObjectPrimitive* element,
                           std::optional<double> xScale, std::optional<double> yScale) {
  m_doc = doc;
  m_node = node;
  m_element = element;
  m_xScale = xScale;
  m_yScale = yScale;
}

// Leaves m_doc and the shown fields alone. With m_element null, Refresh and OnRename return before
// they reach the document.
void C2DObjectDialog::Unbind() {
  m_node = nullptr;
  m_element = nullptr;
  m_xScale.reset();
  m_yScale.reset();
}

// ---- the window ----

void C2DObjectDialog::Refresh() {
  C2DObjectPrimitive* e = m_element;
  if (!e) return;
  extUpdate = e->externalUpdate != 0;
  fileName = e->imagePath;
  zltUpdate = e->remoteUpdate != 0;
  bitmapHeight = Format("%d", e->sourceHeight);
  bitmapWidth = Format("%d", e->sourceWidth);
  // Bytes become bits for display: 3 bytes per pixel show as "24-bits".
  type = Format("%d%s", e->bytesPerPixel * 8, "-bits");
  actualHeight = Format("%d", e->imageHeight);
  actualWidth = Format("%d", e->imageWidth);
  fileMissing = !e->ImageFileExists();
  embed = e->embedImageData != 0;
  compress = e->compressImageData != 0;
  // A missing scale counts as 1, so the actual size is shown. An image 200 high at a Y scale of
  // 0.5 gives "100.000000".
  scaledHeight = Format("%f", double(e->imageHeight) * m_yScale.value_or(1.0));
  scaledWidth = Format("%f", double(e->imageWidth) * m_xScale.value_or(1.0));
  pixelAspect = Format("%-4.3f", e->GetPixelAspect());
  // The element's own name is the key of its property container, so only the node carries the shown name.
  if (m_doc && m_doc->GetCurrentNode() && m_node) name = m_node->GetName();
  link.dataSource = e->dbDataSource;
  link.table = e->dbTable;
  link.field = e->dbField;
  link.recordNumber = e->dbRecordNumber;
  link.settings = e->dbSettings;
  fileEditModified = false;
}

void C2DObjectDialog::SetWindowVisible(bool show) {
  m_visible = show;
  if (m_services.showWindow) m_services.showWindow(show);
}

void C2DObjectDialog::Show() {
  // Returning here leaves m_visible false, so a later selection tries again.
  if (m_services.interfaceHidden && m_services.interfaceHidden()) return;
  SetWindowVisible(true);
}

void C2DObjectDialog::Hide() { SetWindowVisible(false); }

void C2DObjectDialog::OnCancel() {
  Hide();
  // While the preference is off, later selections still bind and refresh but do not bring the
  // window back.
  if (m_services.setShowPreference) m_services.setShowPreference(false);
}

int32_t C2DObjectDialog::RaiseAboveStatusBar(int32_t windowBottom, int32_t statusBarTop) {
  // A window bottom at 1050 with the status bar at 1020 gives 30; a bottom at 1020 or less gives
  // 0.
  return windowBottom > statusBarTop ? windowBottom - statusBarTop : 0;
}

// ---- the operator's edits ----

void C2DObjectDialog::OnRename(const std::string& text) {
  name = text.substr(0, std::min(text.size(), kNameLimit));
  if (!m_element) return;
  CNode* current = m_doc ? m_doc->GetCurrentNode() : nullptr;
  if (!current) return;
  current->SetName(name);
  if (m_services.notify) m_services.notify(kHintContent, current);
}

void C2DObjectDialog::RecordFlagLine(const char* property, bool value) const {
  const std::string node = Quoted(m_node ? m_node->GetName() : std::string());
  RecordMacroLine("ActiveCanvas.Scene.Element(\"%s\").Element(0).%s = \"%s\"", node.c_str(), property,
                  TrueFalse(value));
}

void C2DObjectDialog::OnZltUpdateClicked(bool checked) {
  zltUpdate = checked;
  // External update depends on the remote flag, so clearing the remote flag clears both, and both
  // script lines are recorded.
  if (!zltUpdate) extUpdate = false;
  if (!m_element) return;
  m_element->remoteUpdate = zltUpdate;
  m_element->externalUpdate = extUpdate;
  RecordFlagLine("ZltUpdateEnable", zltUpdate);
  if (!zltUpdate && !extUpdate) RecordFlagLine("ExternalUpdateEnable", false);
}

void C2DObjectDialog::OnExtUpdateClicked(bool checked) {
  const bool zltBefore = zltUpdate;
  extUpdate = checked;
  // The same rule from the other side: turning external update on brings the remote flag with it,
  // while turning it off leaves that flag as it was.
  if (extUpdate) zltUpdate = true;
  if (!m_element) return;
  m_element->remoteUpdate = zltUpdate;
  m_element->externalUpdate = extUpdate;
  // Recorded only if this click changed the flag, and ahead of the external line.
  if (zltUpdate != zltBefore) RecordFlagLine("ZltUpdateEnable", zltUpdate);
  RecordFlagLine("ExternalUpdateEnable", extUpdate);
}

void C2DObjectDialog::OnDBLink() {
  // The dialog edits a copy, so cancelling leaves the link and the element untouched.
  Link edited = link;
  if (!m_services.runDBLink || !m_services.runDBLink(edited)) return;
  link = edited;
  if (!m_element) return;
  m_element->dbDataSource = link.dataSource;
  m_element->dbTable = link.table;
  m_element->dbField = link.field;
  m_element->dbRecordNumber = link.recordNumber;
  m_element->dbSettings = link.settings;
  if (!IsMacroRecording()) return;
  const std::string node = Quoted(m_node ? m_node->GetName() : std::string());
  RecordMacroLine("With ActiveCanvas.Scene.Element(\"%s\").Element(0).DBLink\n", node.c_str());
  // The script gets just the low byte, so settings of 0x0201 record as 1, while the element keeps
  // the full value.
  RecordMacroLine("\t.Enabled %d\n", link.settings & 0xFF);
  RecordMacroLine("\t.DataSource \"%s\"\n", Quoted(link.dataSource).c_str());
  RecordMacroLine("\t.Table \"%s\"\n", Quoted(link.table).c_str());
  RecordMacroLine("\t.Field \"%s\"\n", Quoted(link.field).c_str());
  RecordMacroLine("\t.RecordNumber %d\n", link.recordNumber);
  RecordMacroLine("End With\n");
}

void C2DObjectDialog::OnEmbedClicked(bool checked) {
  embed = checked;
  if (!m_element) return;
  m_element->embedImageData = embed ? 1 : 0;
  RecordFlagLine("EmbedImageData", embed);
  if (m_services.notify) m_services.notify(kHintSelectNode, m_element->GetNode() ? m_element->GetNode() : m_node);
}

void C2DObjectDialog::OnCompressClicked(bool checked) {
  compress = checked;
  // Without embedded data the tick changes the field alone and does not reach the element.
  if (m_element && m_element->embedImageData) m_element->SetCompressImageData(compress);
}

void C2DObjectDialog::OnBrowse() {
  std::string chosen;
  const std::string current = m_element ? m_element->imagePath : fileName;
  if (!m_services.browseGraphics || !m_services.browseGraphics(current, &chosen)) return;
  if (m_element && m_services.dropImage) m_services.dropImage(m_node, chosen);
  fileEditModified = false;
  // Reads the fields back from the element, so they show what it holds after the drop rather than
  // the chosen path.
  Refresh();
}

void C2DObjectDialog::OnFileEditDone(const std::string& text, bool modified) {
  if (!modified) return;
  // An empty text, or no fileExists service, counts as a missing file and leads to the fallback
  // below.
  const bool exists = !text.empty() && m_services.fileExists && m_services.fileExists(text);
  if (exists && m_element && m_services.dropImage) {
    m_services.dropImage(m_node, text);
    fileEditModified = false;
    Refresh();
    return;
  }
  // Anything that names no existing file falls back to the element's file.
  fileName = m_element ? m_element->imagePath : std::string();
  fileEditModified = false;
}

void C2DObjectDialog::OnRefreshImage() {
  if (!m_element) return;
  if (m_services.refreshTexture) m_services.refreshTexture(m_element);
  Refresh();
}

// ---- following the document ----

C2DObjectDialogView::C2DObjectDialogView(CTimelineDoc* doc, C2DObjectDialog& dialog, ScaleSource scale,
                                         std::function<void()> changed)
    : m_doc(doc), m_dialog(dialog), m_scale(std::move(scale)), m_changed(std::move(changed)) {
  if (m_doc) m_doc->AddView(this);
}

C2DObjectDialogView::~C2DObjectDialogView() { DetachDocument(); }

void C2DObjectDialogView::DetachDocument() {
  // The destructor calls this too; clearing m_doc keeps a second call from removing the view
  // twice.
  if (m_doc) m_doc->RemoveView(this);
  m_doc = nullptr;
  m_dialog.Unbind();
}

void C2DObjectDialogView::FollowSelection(CNode* node) {
  double x = 1.0, y = 1.0;
  const bool scaled = node && m_scale && m_scale(node, &x, &y);
  // With no evaluated scale both values go on as empty, not as 1.0, and Refresh supplies the
  // default.
  m_dialog.ShowObjectDialog(m_doc, node, scaled ? std::optional<double>(x) : std::nullopt,
                            scaled ? std::optional<double>(y) : std::nullopt);
}

void C2DObjectDialogView::OnUpdate(ITimelineView* sender, uint32_t hint, void* object) {
  (void)sender;
  // The hint code sits in the low 16 bits; the upper bits are ignored here.
  const uint32_t code = hint & 0xFFFF;
  if (code == kHintNodeDeleted || code == kHintBatchBegin) {
    auto* node = static_cast<CNode*>(object);
    // A batch drops the binding whatever the object is, whereas a deletion matters only for the
    // bound node. The deleted node is compared by address and not dereferenced.
    if (code == kHintBatchBegin || (node && node == m_dialog.GetNode())) {
      if (m_dialog.IsVisible()) m_dialog.Hide();
      m_dialog.Unbind();
    }
  } else if (code == kHintSelectNode) {
    FollowSelection(static_cast<CNode*>(object));
  } else if (code == kHintAttributes && object && object == m_dialog.GetNode()) {
    m_dialog.Refresh();
  }
  // Runs for every hint, including those not handled above.
  if (m_changed) m_changed();
}

}  // namespace kesto
