#pragma once
// Find and replace over the text windows of the active canvas scene. The main frame owns one
// CFindReplace; its modeless dialog forwards each request here. The windows are walked in the canvas's
// order, the text itself is searched and changed by each window's engine, and the walk never wraps
// round: after the last window the end of the search is reported and the next step starts again.

#include <cstdint>
#include <string>
#include <vector>

#include "outside/velmar2dcg/Velmar2dCGDLObject.h"

namespace kesto {

class CWindow2D;

// What the search reaches around it: the active canvas and its scene document.
class IFindReplaceHost {
public:
  virtual ~IFindReplaceHost() = default;
  // There is an active canvas with a scene document.
  virtual bool HasCanvas() const = 0;
  // The text windows of the canvas's scene, in the canvas's order.
  virtual std::vector<CWindow2D*> TextWindows() const = 0;
  virtual void RedrawWindow(CWindow2D& window) = 0;
  virtual void SelectWindowNode(CWindow2D& window) = 0;
  virtual void RedrawCanvas() = 0;
  // The canvas records the window's last edit as an undo step of the scene document.
  virtual void BeginTextEditUndo(CWindow2D& window) = 0;
  // A message box (information for the replacement count).
  virtual void ShowMessage(const std::string& text, bool information) = 0;
};

class CFindReplace {
public:
  static constexpr const char* kTitle = "Find/Replace";
  static constexpr const char* kFinished = "Kesto has finished searching 2D Texts.";
  static constexpr const char* kSameText =
      "'Find what' string is same as 'Replace with' string.  No Replacement is needed";

  // One notification of the dialog.
  struct Request {
    enum Action { None, FindNext, Replace, ReplaceAll, Closing };
    Action action = None;
    bool searchDown = true;
    bool matchCase = true;
    bool wholeWord = false;
    std::u16string findText;
    std::u16string replaceText;
  };

  explicit CFindReplace(IFindReplaceHost* host) : m_host(host) {}
  virtual ~CFindReplace();

  // The dialog is open (the object forwards nothing without one).
  void SetDialogOpen(bool open) { m_dialogOpen = open; }
  bool DialogOpen() const { return m_dialogOpen; }

  // A request of the dialog: takes its options and texts, then runs the step it asks.
  void OnDialogRequest(const Request& request);
  void FindNext();
  void Replace();
  void ReplaceAll();
  // Forgets the current window and the position (a new scene, or the document's scene changed).
  void ResetSearch();

  bool MatchCase() const { return m_matchCase; }
  bool WholeWord() const { return m_wholeWord; }
  bool Restart() const { return m_restart; }
  bool Found() const { return m_found; }
  const std::u16string& FindText() const { return m_findText; }
  const std::u16string& ReplaceText() const { return m_replaceText; }
  CWindow2D* CurrentWindow() const { return m_current; }
  CWindow2D* NextWindow() const { return m_next; }

  // "Can't find string '<text>'": the find text goes in as text only.
  static std::string NotFoundMessage(const std::u16string& text);
  // "No replacements made.", "1 replacement made" or "<n> replacements made".
  static std::string CountMessage(int count);

private:
  bool Ready() const;
  // The windows and the index the walk continues at (the next window when still in the scene, else 0
  // at position 0).
  size_t StartIndex(const std::vector<CWindow2D*>& windows);
  void ReportEnd();

  IFindReplaceHost* m_host;
  bool m_findOnly = false;
  bool m_matchCase = true;
  bool m_wholeWord = false;
  bool m_restart = false;
  bool m_found = false;
  bool m_dialogOpen = false;
  Request m_lastFlags;
  std::u16string m_findText;
  std::u16string m_replaceText;
  CWindow2D* m_current = nullptr;
  CWindow2D* m_next = nullptr;
  CVelmar2dCGDLObject::SearchPos m_pos;
};

}  // namespace kesto
