#include "ui/Unit1.h"

#include "inventory/FrameworkScan.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  SetName("Form1");
  LabelExport = new TLabel(this);
  LabelExport->SetName("LabelExport");
  LabelExport->SetCaption("Export");
  ListView1 = new TListView(this);
  ListView1->SetName("ListView1");
  ListView1->SetParent(this);
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnCreate(this);
}

void TForm1::FormCreate(TObject* /*Sender*/) {
  ScanFrameworks();
}

void ScanFrameworks() {
  inventory::ScanFrameworkKeys(*Form1->ListView1, *Form1->LabelExport);
}
