#include "text_geometry/PolygonList.h"

// Nothing builds polygon lists yet; a mesh never holds one.
struct rcPolygon {
  rcPolygon* next = nullptr;
};

void rcDestroyPolygonList(_plist* list) {
  while (list) {
    rcPolygon* next = list->next;
    delete list;
    list = next;
  }
}
