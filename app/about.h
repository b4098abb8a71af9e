#pragma once

// The about box: the program's picture and the texts of its version information.
// Made once at start-up and shown without being modal; OK hides it.

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Image.h"
#include "platform/vcl/StdCtrls.h"

class TAboutBox : public TForm {
 public:
  explicit TAboutBox(TComponent* owner);
  ~TAboutBox() override;

  TPanel* Panel1;
  TImage* ProgramIcon;
  TLabel* ProductName;
  TLabel* Version;
  TLabel* Description;
  TLabel* TradeMark;
  TLabel* Copyright;
  TLabel* Societe;
  TButton* OKButton;

  void OKButtonClick(TObject* sender);
};
