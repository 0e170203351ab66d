// Forms and form creation. A form reference is set before the form's construction runs, so
// code that runs during construction (the form's OnCreate) can reach the form through it; it
// is reset to null when construction fails.
#pragma once

#include <new>

#include "platform/toolkit/Controls.h"

class TForm : public TWinControl {
 public:
  using TWinControl::TWinControl;

  TNotifyEvent OnCreate;
};

template <typename FormClass>
FormClass* CreateForm(TComponent* owner, FormClass*& reference) {
  void* memory = ::operator new(sizeof(FormClass));
  reference = static_cast<FormClass*>(memory);
  try {
    return ::new (memory) FormClass(owner);
  } catch (...) {
    reference = nullptr;
    ::operator delete(memory);
    throw;
  }
}
