// Unit1: the main window TForm1, its global instance Form1, and the routines of the form's
// module that reach the controls through Form1.
#pragma once

#include "platform/toolkit/ComCtrls.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Forms.h"

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);

  TLabel* LabelExport = nullptr;
  TListView* ListView1 = nullptr;

  void FormCreate(TObject* Sender);
};

// The one main window; set before its construction runs, null before and after a failed one.
extern TForm1* Form1;

// Fills Form1's list from the registry; run once, by FormCreate.
void ScanFrameworks();
