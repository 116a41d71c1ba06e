#pragma once
// The Quon board device. For now it only names the thread's current board context; the board
// operations join it with the board library tables.

#include "render_device/HostGL.h"

class CQuonGL : public CHostGL {
public:
  CQuonGL();
  void* CurrentContext() override;
  // Makes `context` the thread's current board context, with its record and local matrix stacks.
  void CurrentContext(void* context);
};
