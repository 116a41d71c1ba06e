#pragma once
// Plain row text of a scene's text windows: one line per row, for the asset browser's description of a
// saved message. Characters are taken as their 8-bit codes.

#include <string>
#include <vector>

namespace kesto {

class CPrimitive;
class CWindow2D;

// What the reader needs of the canvas view: the elements of its active scene, in scene order.
class IRowTextView {
public:
  virtual ~IRowTextView() = default;
  virtual std::vector<CPrimitive*> ActiveSceneElements() const = 0;
};

class CRowText {
public:
  using Lines = std::vector<std::string>;
  static constexpr int kClockTypeId = 16;  // clocks and timers add no text

  explicit CRowText(const IRowTextView* view);

  // Each answer is the reader's own list, valid until the next call of the same kind; none when empty.
  // The free text of the window (region 0), a row per line.
  const Lines* RegionLines(CWindow2D* window);
  // One text region or template field (1 and up), its rows trimmed of white space.
  const Lines* FieldLines(CWindow2D* window, int region);
  // The free text, then every template field; without a window, the scene's lines.
  const Lines* WindowLines(CWindow2D* window);
  const Lines* SceneLines();

  // The description text: each line after one space, cut at 250 characters.
  static std::string JoinForDescription(const Lines* lines);

private:
  static void AppendNonEmpty(Lines& to, const Lines& from);
  static const Lines* Answer(const Lines& lines) { return lines.empty() ? nullptr : &lines; }

  const IRowTextView* m_pView;
  std::string m_sLine;
  int m_nRowId = 1;
  Lines m_RegionLines;
  Lines m_WindowLines;
  Lines m_SceneLines;
};

}  // namespace kesto
