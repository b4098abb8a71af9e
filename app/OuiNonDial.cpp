#include "app/OuiNonDial.h"

// The two sizes below mean something only once this is true; until then the design size stands.
bool TailleMemorisee = false;
int LargeurDialogue = 0;
int HauteurDialogue = 0;

namespace {

// At 75 wide and placed 80 apart, the buttons keep a gap of 5.
TButton* Bouton(TOuiNonTousAucun* form, int left, const char* caption) {
  auto* b = new TButton(form);
  b->SetParent(form);
  b->SetBounds(left, 80, 75, 25);
  b->SetCaption(caption);
  return b;
}

TLabel* Etiquette(TOuiNonTousAucun* form, int top, const char* caption) {
  auto* l = new TLabel(form);
  l->SetParent(form);
  l->SetBounds(40, top, 560, 20);
  l->Font->SetName("MS Sans Serif");
  l->Font->SetSize(12);
  l->SetCaption(caption);
  return l;
}

}  // namespace

TOuiNonTousAucun::TOuiNonTousAucun(TComponent* owner) : TForm(owner) {
  SetName("OuiNonTousAucun");
  SetCaption("Ce fichier n'existe plus dans la source");
  // The resize event is bound only after the design size is set, so that the design
  // size is not taken for a size the user chose.
  SetBounds(Left(), Top(), 614, 155);
  Oui = Bouton(this, 32, "&Oui");
  Oui->SetModalResult(ReponseOui);
  Non = Bouton(this, 112, "&Non");
  Non->SetModalResult(ReponseNon);
  Non->SetDefault(true);
  Non->SetCancel(true);
  // Enter on a question just shown keeps the file: the focused button is the one Enter
  // presses.
  SetActiveControl(Non);
  Tous = Bouton(this, 192, "&Tous");
  Aucun = Bouton(this, 272, "&Aucun");
  question = Etiquette(this, 16, "Voulez-vous détruire ");
  NomFichier = Etiquette(this, 40, "");
  Oui->OnClick = [this](TObject* s) { OuiClick(s); };
  Non->OnClick = [this](TObject* s) { NonClick(s); };
  Tous->OnClick = [this](TObject* s) { TousClick(s); };
  Aucun->OnClick = [this](TObject* s) { AucunClick(s); };
  if (TailleMemorisee) {
    SetWidth(LargeurDialogue);
    SetHeight(HauteurDialogue);
  }
  CenterOnScreen(this);
  OnResize = [this](TObject* s) { FormResize(s); };
}

void TOuiNonTousAucun::Anglais() {
  SetCaption("This file doesn't exist in the source");
  Oui->SetCaption("Yes");
  Non->SetCaption("No");
  Tous->SetCaption("Always");
  Aucun->SetCaption("None");
}

void TOuiNonTousAucun::OuiClick(TObject*) { SetModalResult(ReponseOui); }
void TOuiNonTousAucun::NonClick(TObject*) { SetModalResult(ReponseNon); }
void TOuiNonTousAucun::TousClick(TObject*) { SetModalResult(ReponseTous); }
void TOuiNonTousAucun::AucunClick(TObject*) { SetModalResult(ReponseAucun); }

// Keeps the outer size, the same measure that SetWidth and SetHeight take back.
void TOuiNonTousAucun::FormResize(TObject*) {
  LargeurDialogue = Width();
  HauteurDialogue = Height();
  TailleMemorisee = true;
}
