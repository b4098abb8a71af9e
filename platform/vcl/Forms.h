#pragma once

// Application, controls and forms over Qt widgets. Qt types appear here only as
// forward declarations: the program's own code never includes a Qt header.

#include <exception>
#include <functional>
#include <string>

#include "platform/vcl/Classes.h"

class QWidget;

// Message-box flags and answers, as the Win32 MessageBox has them.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Modal results of forms and buttons.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

class TWinControl;

// A visible control: one Qt widget. The widget belongs to the control; the control
// belongs to its owner component.
//
// Positions and sizes are in the pixels of the font the forms were designed with, as
// the class library scales a form whose font differs from its design font: on screen
// they grow by the ratio of the application font's metrics to the design font's, so
// that every text keeps the room it was designed with. A form's place on the screen
// is not scaled.
class TControl : public TComponent {
 public:
  TControl(TComponent* owner, QWidget* widget);
  ~TControl() override;

  QWidget* Widget() const;
  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  void SetBounds(int left, int top, int width, int height);
  bool Visible() const;
  void SetVisible(bool v);
  bool Enabled() const;
  void SetEnabled(bool v);
  std::string Hint() const;
  void SetHint(const std::string& hint);
  // Whether the hint shows when the pointer rests on the control; on by default.
  bool ShowHint() const;
  void SetShowHint(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

 private:
  struct Guard;
  Guard* guard_;
  TWinControl* parent_ = nullptr;
};

class TWinControl : public TControl {
 public:
  using TControl::TControl;
  void SetFocus();
  // Where child controls go.
  virtual QWidget* ClientWidget() const { return Widget(); }
};

// Makes a control of kind C, owned by owner, and puts it in parent at a place and size
// in design pixels, as a form's resource does.
template <typename C>
C* Place(TComponent* owner, TWinControl* parent, int left, int top, int width, int height) {
  C* c = new C(owner);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

// A top-level window. When it is shown, Tab takes its controls in reading order, and
// any form but the main form belongs to the main form's window (shown over it, with a
// dialog's frame). Enter presses the focused button, else the default button; Escape
// presses the cancel button, and a form without one ignores it (see TButton).
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int ClientWidth() const;
  int ClientHeight() const;
  // Sizes the window so that its client area (below any menu) has this size; a dialog
  // border then keeps it at that size.
  void SetClientSize(int width, int height);
  // A dialog border: fixed size, and a dialog's window hints (title, system menu and
  // close button, no minimise or maximise button).
  void SetDialogBorder(bool dialog);
  // The smallest client area the user may size the window to.
  void SetMinClientSize(int width, int height);
  // Shows the window and brings it in front of the others.
  void BringToFront();
  void Close();
  // Shows the form modally and returns its ModalResult once something set it.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r);
  // The control that has the focus when the form is shown; none gives it to the first
  // control in tab order.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control) { activeControl_ = control; }

  TNotifyEvent OnShow;
  TNotifyEvent OnResize;
  TNotifyEvent OnDestroy;
  // Asked before the window closes; setting canClose to false keeps it open.
  std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;

  QWidget* ClientWidget() const override;

 private:
  friend class FormWidget;
  TModalResult modalResult_ = mrNone;
  TWinControl* activeControl_ = nullptr;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Creates the Qt application. Without DISPLAY and WAYLAND_DISPLAY (and no platform
  // chosen by QT_QPA_PLATFORM) it picks the offscreen platform; with a display that
  // cannot be reached it falls back on it, where Qt alone would abort. On a platform that
  // shows nothing (offscreen, minimal), however it was chosen, the session is
  // unattended: nobody can answer a window. The test suites, which answer their
  // windows themselves, say so with TARNOVA_OFFSCREEN_ANSWERED=1.
  void Initialize(int& argc, char** argv);
  bool Initialized() const;
  // True when no person can answer a window (see Initialize).
  bool Unattended() const { return unattended_; }
  // True when a display was named but could not be reached: Qt then fell back on the
  // offscreen platform, and the session is unattended.
  bool DisplayUnreachable() const { return displayUnreachable_; }
  // From now on SIGTERM, SIGINT and SIGHUP no longer end the process by themselves:
  // each calls handler with its number, on the main thread, from the event loop.
  void CatchEndSignals(std::function<void(int)> handler);
  // Calls the handler for the end signals received and not yet handled, at once, for
  // waits that run outside the event loop (a tool waited for, the shutdown's delay);
  // true when there was one.
  static bool ServeEndSignals();
  // Waits up to milliseconds, less when a signal comes (an end signal is then handled):
  // true when an end signal was. Without caught signals, waits the whole time.
  static bool WaitForEndSignal(int milliseconds);
  // Closes every modal window open, each answered as its Escape answers it; true when
  // there was one. Their loops return once the caller is back in them.
  static bool CloseModalWindows();
  void SetUnattended(bool v) { unattended_ = v; }

  std::string Title() const { return title_; }
  void SetTitle(const std::string& t) { title_ = t; }
  std::string HelpFile() const { return helpFile_; }
  void SetHelpFile(const std::string& f) { helpFile_ = f; }

  TForm* MainForm() const { return mainForm_; }
  // The first form created this way becomes the main form; the application owns it.
  template <typename F>
  F* CreateForm() {
    F* form = new F(this);
    if (!mainForm_) mainForm_ = form;
    return form;
  }
  void SetMainForm(TForm* f) { mainForm_ = f; }

  // Runs the event loop until Terminate or until the main form closes; returns at
  // once when there is no main form.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  void ProcessMessages();

  // A modal message box with the Win32 flags and answers. Unattended, it takes its
  // default answer at once and writes its text to standard error.
  int MessageBox(const std::string& text, const std::string& caption, int flags);
  void ShowException(const std::exception& e);

  // Opens the help file with the desktop's opener (ShellExecuteA's "open"); false when
  // that fails.
  bool HelpCommand(int command, long data);

 private:
  std::string title_;
  std::string helpFile_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool unattended_ = false;
  bool displayUnreachable_ = false;
};

extern TApplication* Application;

// Makes Qt's own texts (its buttons and dialogs) speak the language of a locale such as
// "fr_FR" or "en", in place of the one before; English is Qt's own and needs nothing.
// False when there is no translation for it: Qt then speaks English. The program calls
// it with the language it shows, at start and at every switch.
bool LoadQtTranslations(const std::string& locale);

constexpr int HELP_FINDER = 0x000B;
