#include "app/about.h"

#include "app/TarnovaDial.h"
#include "platform/vcl/Screen.h"
#include "resources/Images.h"
#include "resources/Version.h"

namespace {

// Font heights of the design in pixels, as point sizes on a 96-dpi screen.
constexpr int Hauteur16 = 12;
// 11 pixels * 72 / 96 is 8.25, taken as 8.
constexpr int Hauteur11 = 8;

// The form owns the label while parent is the control it is laid out in. The 80 by 14 bounds are
// only a start, which a caller may replace.
TLabel* Etiquette(TAboutBox* form, TWinControl* parent, int left, int top, const char* police, int taille,
                  TFontStyles style, TColor couleur) {
  auto* l = new TLabel(form);
  l->SetParent(parent);
  l->SetBounds(left, top, 80, 14);
  l->Font->SetName(police);
  l->Font->SetSize(taille);
  l->Font->SetStyle(style);
  l->Font->SetColor(couleur);
  return l;
}

}  // namespace

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner) {
  SetName("AboutBox");
  SetCaption("A propos");
  SetClientSize(287, 194);
  SetDialogBorder(true);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(8, 8, 271, 145);
  Panel1->SetBevelOuter(bvLowered);

  ProgramIcon = new TImage(this);
  ProgramIcon->SetName("ProgramIcon");
  ProgramIcon->SetParent(Panel1);
  ProgramIcon->SetBounds(8, 8, 65, 57);
  ProgramIcon->SetStretch(true);
  ProgramIcon->LoadPicture(ImageProgramme.octets, ImageProgramme.taille);

  ProductName = Etiquette(this, Panel1, 88, 16, "Arial", Hauteur16, fsBold, clNavy);
  Version = Etiquette(this, Panel1, 88, 40, "Times New Roman", Hauteur11, 0, clBlack);
  Description = Etiquette(this, Panel1, 142, 64, "Times New Roman", Hauteur11, 0, clBlack);
  Description->SetAlignment(taCenter);
  Description->SetWordWrap(true);
  // Replaces the one-line bounds so that the wrapped text has room; its right edge, 142 + 121 =
  // 263, stays inside the panel's 271.
  Description->SetBounds(142, 64, 121, 49);
  TradeMark = Etiquette(this, Panel1, 8, 120, "Times New Roman", Hauteur11, 0, clBlack);
  Copyright = Etiquette(this, Panel1, 8, 76, "Arial", Hauteur11, fsBold, clMaroon);
  Societe = Etiquette(this, Panel1, 8, 94, "Arial", Hauteur11, fsBold, clMaroon);

  OKButton = new TButton(this);
  OKButton->SetName("OKButton");
  OKButton->SetParent(this);
  // Centred across the client area: (287 - 65) / 2 = 111.
  OKButton->SetBounds(111, 161, 65, 25);
  OKButton->SetCaption("OK");
  OKButton->SetDefault(true);
  OKButton->SetModalResult(mrOk);
  OKButton->OnClick = [this](TObject* s) { OKButtonClick(s); };

  // Missing texts leave their labels blank, except that the product name falls back on the file's
  // base name and the version label still shows "Version=".
  TVersion version;
  ProductName->SetCaption(version.ProductName);
  Version->SetCaption(std::string("Version=") + version.FileVersion);
  Description->SetCaption(version.FileDescription);
  TradeMark->SetCaption(version.LegalTrademarks);
  Copyright->SetCaption(version.LegalCopyright);
  Societe->SetCaption(version.CompanyName);

  CenterOnScreen(this);
}

TAboutBox::~TAboutBox() {
  // Clears the pointer only if it still names this box, so that destroying another instance leaves
  // it alone.
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::OKButtonClick(TObject*) { Close(); }
