#pragma once
// The playlist's lines in ordered groups. Lines of one group share one line number (the index of
// their group) and run in one step; the first position of a group is its head. The grid tells the
// manager about inserted and removed lines and asks it for every line's number; the undo stack keeps
// copies of its state; the playlist file stores its part as text lines.

#include <cstdint>
#include <memory>
#include <vector>

namespace kesto {

class Archive;

// One group: list positions (0-based rows of the grid).
using PlayListGroup = std::vector<int32_t>;

// The group array with the four values that travel with it: the anchor position (the position
// whose group further positions join while a file is read) and three more.
struct PlayListGroups {
  std::vector<PlayListGroup> groups;
  int32_t anchor = 0;
  int32_t extra[3] = {0, 0, 0};
};

class CPlayListGroupManager {
public:
  CPlayListGroupManager() : m_state(std::make_unique<PlayListGroups>()) {}

  // The group holding the position and the position's index in it; -1 and 0 when absent.
  struct Found {
    int32_t group = -1;
    int32_t index = 0;
  };
  Found Find(int32_t position) const;
  // The index of the position's group and whether the position heads it; a position in no group
  // gives the group count and counts as a head.
  int32_t GetLineNumber(int32_t position, bool* head) const;
  bool IsGrouped(int32_t position) const;
  // A new group of the one position at the group's index (one later with `after`; at the end when
  // the group index is out of range).
  void InsertGroupAt(int32_t group, int32_t position, bool after);
  void InsertLine(int32_t position);
  void RemoveLine(int32_t position);
  // Moves the position into the anchor's group (splitting it off its own group first).
  void JoinAnchor(int32_t position);
  void SetAnchor(int32_t position) { m_state->anchor = position; }
  int32_t GetAnchor() const { return m_state->anchor; }

  // Appends a copy of every group and copies the four values (the undo stack's snapshot).
  void CopyTo(PlayListGroups& record) const;
  // Takes the given groups instead of its own.
  void ReplaceAll(std::unique_ptr<PlayListGroups> groups);

  // Storing writes "0\n" (no groups). Loading reads the group count, then per group its member count
  // and members as text lines; a count or member that does not fit the lines held (`lineCount`) is the
  // archive's bad-format error.
  void Serialize(Archive& ar, int32_t lineCount);

  int32_t GroupCount() const { return int32_t(m_state->groups.size()); }
  const std::vector<PlayListGroup>& Groups() const { return m_state->groups; }

private:
  // Splits the position off into a group of its own (after its group when it is not the head, else
  // before); nothing when its group holds only it.
  void SplitOff(int32_t position);

  std::unique_ptr<PlayListGroups> m_state;
};

}  // namespace kesto
