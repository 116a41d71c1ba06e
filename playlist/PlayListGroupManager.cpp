/*
 * Keeps the playlist's row positions in ordered groups, where a group's place in the array is the
 * line number its rows share. The methods all work on m_state, and the edits start from Find,
 * which turns a position into a group and an index. Removing, splitting and joining erase a group
 * that becomes empty, because it would otherwise use up a line number. Loading only regroups
 * positions already held, so the lines must be in the manager before Serialize reads.
 */
#include "playlist/PlayListGroupManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/Archive.h"
#include "playlist/PlayListArchive.h"

namespace kesto {
namespace {

[[noreturn]] void BadGroups(const char* what) { throw ArchiveException(ArchiveException::badFormat, what); }

// A text line that must be a whole decimal number from 0 to `most`.
int32_t ReadGroupNumber(Archive& ar, int64_t most) {
  const std::string text = RequirePlayListTextLine(ar, 32);
  if (text.empty()) BadGroups("playlist group number missing");
  char* end = nullptr;
  // strtoll reports overflow through errno and never clears it, so it is zeroed first. The end
  // checks refuse text without digits ("abc") or with a tail ("12x"). The cast loses nothing,
  // because the limits passed in come from a 32-bit line count.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < 0 || value > most) BadGroups("playlist group number out of range");
  return int32_t(value);
}

}  // namespace

CPlayListGroupManager::Found CPlayListGroupManager::Find(int32_t position) const {
  const auto& groups = m_state->groups;
  for (size_t g = 0; g < groups.size(); ++g) {
    auto it = std::find(groups[g].begin(), groups[g].end(), position);
    if (it != groups[g].end()) return Found{int32_t(g), int32_t(it - groups[g].begin())};
  }
  return Found{};
}

int32_t CPlayListGroupManager::GetLineNumber(int32_t position, bool* head) const {
  const Found found = Find(position);
  if (found.group < 0) {
    if (head) *head = true;
    return GroupCount();
  }
  if (head) *head = found.index == 0;
  return found.group;
}

bool CPlayListGroupManager::IsGrouped(int32_t position) const {
  const Found found = Find(position);
  return found.group >= 0 && m_state->groups[size_t(found.group)].size() > 1;
}

void CPlayListGroupManager::InsertGroupAt(int32_t group, int32_t position, bool after) {
  auto& groups = m_state->groups;
  size_t at = groups.size();
  if (group >= 0 && size_t(group) < groups.size()) at = size_t(group) + (after ? 1 : 0);
  groups.insert(groups.begin() + ptrdiff_t(at), PlayListGroup{position});
}

// The list shifts every row at or past the inserted one down by one, whatever group holds it, so the
// positions follow by value; for groups that stand in list order this is every later position.
void CPlayListGroupManager::InsertLine(int32_t position) {
  // A row inserted at a non-head member joins that group; at a head it gets a group of its own in
  // front. With {0,1},{2}, inserting 1 gives {0,1,2},{3}, and inserting 2 gives {0,1},{2},{3}.
  auto& groups = m_state->groups;
  const Found found = Find(position);
  const PlayListGroup* inserted = nullptr;
  size_t insertedIndex = 0;
  if (found.group >= 0 && found.index > 0) {
    PlayListGroup& group = groups[size_t(found.group)];
    group.insert(group.begin() + found.index, position);
    inserted = &group;
    insertedIndex = size_t(found.index);
  } else {
    InsertGroupAt(found.group, position, false);
    const size_t at = found.group >= 0 ? size_t(found.group) : groups.size() - 1;
    inserted = &groups[at];
    insertedIndex = 0;
  }
  for (PlayListGroup& group : groups) {
    for (size_t i = 0; i < group.size(); ++i) {
      // The new entry already has its final value; without this skip it would be shifted along
      // with the row it displaced.
      if (&group == inserted && i == insertedIndex) continue;
      if (group[i] >= position) ++group[i];
    }
  }
}

void CPlayListGroupManager::RemoveLine(int32_t position) {
  auto& groups = m_state->groups;
  const Found found = Find(position);
  if (found.group >= 0) {
    PlayListGroup& group = groups[size_t(found.group)];
    group.erase(group.begin() + found.index);
    // Groups behind an erased one drop by one line number.
    if (group.empty()) groups.erase(groups.begin() + found.group);
  }
  // The rows below the removed one move up.
  for (PlayListGroup& group : groups) {
    for (int32_t& member : group) {
      if (member > position) --member;
    }
  }
}

void CPlayListGroupManager::SplitOff(int32_t position) {
  const Found found = Find(position);
  if (found.group < 0) return;
  PlayListGroup& group = m_state->groups[size_t(found.group)];
  if (group.size() <= 1) return;
  group.erase(group.begin() + found.index);
  // Splitting 1 off {0,1,2} gives {0,2},{1}; splitting 0 off gives {0},{1,2}.
  InsertGroupAt(found.group, position, found.index != 0);
}

void CPlayListGroupManager::JoinAnchor(int32_t position) {
  auto& groups = m_state->groups;
  SplitOff(position);
  const Found found = Find(position);
  if (found.group >= 0) {
    PlayListGroup& group = groups[size_t(found.group)];
    group.erase(group.begin() + found.index);
    if (group.empty()) groups.erase(groups.begin() + found.group);
  }
  // The anchor is looked up only after the erase, which may have moved the group indices. A
  // position that is itself the anchor has just been taken out, so it is not found and ends alone
  // at the end.
  const Found anchor = Find(m_state->anchor);
  if (anchor.group >= 0) groups[size_t(anchor.group)].push_back(position);
  else groups.push_back(PlayListGroup{position});  // the anchor is gone: the position stands alone
}

void CPlayListGroupManager::CopyTo(PlayListGroups& record) const {
  for (const PlayListGroup& group : m_state->groups) record.groups.push_back(group);
  record.anchor = m_state->anchor;
  for (int i = 0; i < 3; ++i) record.extra[i] = m_state->extra[i];
}

void CPlayListGroupManager::ReplaceAll(std::unique_ptr<PlayListGroups> groups) {
  // Null gives a fresh empty state, since the other methods use m_state without a check.
  m_state = groups ? std::move(groups) : std::make_unique<PlayListGroups>();
}

void CPlayListGroupManager::Serialize(Archive& ar, int32_t lineCount) {
  if (ar.IsStoring()) {
    WritePlayListTextLine(ar, "0");
    return;
  }
  const int32_t count = ReadGroupNumber(ar, lineCount);
  for (int32_t g = 0; g < count; ++g) {
    const int32_t members = ReadGroupNumber(ar, lineCount);
    for (int32_t m = 0; m < members; ++m) {
      const int32_t position = ReadGroupNumber(ar, int64_t(lineCount) - 1);
      if (Find(position).group < 0) BadGroups("playlist group names a line it does not hold");
      if (m == 0) {
        SplitOff(position);
        m_state->anchor = position;
      } else if (position != m_state->anchor) {
        JoinAnchor(position);
      }
    }
  }
}

}  // namespace kesto
