// Unit1: the main window TForm1, its global instance Form1, and the routines of the form's
// module that reach the controls through Form1. The window's layout lives in Unit1.lfm; the
// program carries it as the binary stream in Unit1.lrs.inc, made from the text by tools/formc.
#pragma once

#include <string>

#include "platform/runtime/ProgramVersion.h"
#include "platform/toolkit/ComCtrls.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Dialogs.h"
#include "platform/toolkit/Forms.h"

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);

  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* LabelAbout = nullptr;
  TLabel* LabelExport = nullptr;
  TListView* ListView1 = nullptr;
  TPanel* Panel1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  void FormCreate(TObject* Sender);
  void Image1Click(TObject* Sender);
  void LabelAboutClick(TObject* Sender);
  void LabelAboutMouseLeave(TObject* Sender);
  void LabelAboutMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void LabelExportClick(TObject* Sender);
  void ListView1DblClick(TObject* Sender);
};

// The one main window; set before its construction runs, null before and after a failed one.
extern TForm1* Form1;

// Fills Form1's list from the registry; run once, by FormCreate.
void ScanFrameworks();
// The computer's name for the report's header; empty when the system gives none.
std::string GetLocalComputerName();

// The texts the window shows that a test or another routine needs to name.
inline constexpr char kAboutText[] =
    "Verdalyn " VERDALYN_VERSION
    "\nCopyright (c) 2026 The Verdalyn developers\n\nhttps://verdalyn.example.org/";
inline constexpr char kDotNetPageUrl[] = "http://www.microsoft.com/NET/";
