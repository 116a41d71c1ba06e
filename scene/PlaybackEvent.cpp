/*
 * Deletes and copies chains of playback events by walking their next links.
 */
#include "scene/PlaybackEvent.h"

namespace kesto {

void DeletePlaybackEventChain(CPlaybackEvent* first) {
  while (first) {
    // Read before the delete, which takes the link with it.
    CPlaybackEvent* next = first->next;
    delete first;
    first = next;
  }
}

CPlaybackEvent* ClonePlaybackEventChain(const CPlaybackEvent* first) {
  CPlaybackEvent* head = nullptr;
  CPlaybackEvent** tail = &head;
  for (const CPlaybackEvent* e = first; e; e = e->next) {
    CPlaybackEvent* copy = e->Clone();
    if (!copy) break;
    copy->next = nullptr;
    *tail = copy;
    // tail points at the link to fill next, so the first copy needs no special case.
    tail = &copy->next;
  }
  return head;
}

}  // namespace kesto
