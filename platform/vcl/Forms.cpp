#include "platform/vcl/Forms.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpacerItem>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/vcl/Params.h"
#include "platform/vcl/QtSupport.h"
#include "platform/win32/Shell.h"

TApplication* Application = new TApplication;

// ---------------------------------------------------------------- design scale

namespace {

// The font our forms were drawn for: "MS Sans Serif" of 8 points, 13 pixels a line and
// about 5.5 pixels a character (the 52 letters' average).
constexpr double kDesignLineHeight = 13.0;
constexpr double kDesignCharWidth = 5.5;

struct DesignScale {
  double x = 1.0;
  double y = 1.0;
};

// Taken from the application's font once there is one, and kept: a form laid out
// before and after a change of font must still agree with itself.
const DesignScale& Scale() {
  static DesignScale scale;
  static bool known = false;
  if (!known && QApplication::instance()) {
    QFontMetricsF metrics(QApplication::font());
    double average =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    // Never below the design: the design's pixels already hold a narrower font's texts,
    // and a scale of at least 1 gives every design value back unchanged.
    scale.x = std::max(1.0, average / kDesignCharWidth);
    scale.y = std::max(1.0, metrics.height() / kDesignLineHeight);
    known = true;
  }
  return scale;
}

int Scaled(int v, double factor) { return static_cast<int>(std::lround(v * factor)); }
int Unscaled(int v, double factor) { return static_cast<int>(std::lround(v / factor)); }

}  // namespace

int vcl::ToPixelsX(int v) { return Scaled(v, Scale().x); }
int vcl::ToPixelsY(int v) { return Scaled(v, Scale().y); }
int vcl::FromPixelsX(int v) { return Unscaled(v, Scale().x); }
int vcl::FromPixelsY(int v) { return Unscaled(v, Scale().y); }

QRect vcl::ToPixels(int left, int top, int width, int height) {
  int x = ToPixelsX(left), y = ToPixelsY(top);
  return QRect(x, y, ToPixelsX(left + width) - x, ToPixelsY(top + height) - y);
}

// ---------------------------------------------------------------- controls

struct TControl::Guard {
  QPointer<QWidget> widget;
  std::string hint;
  bool showHint = true;
};

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), guard_(new Guard{widget, {}, true}) {}

TControl::~TControl() {
  // Qt may already have destroyed the widget with its parent window.
  delete guard_->widget.data();
  delete guard_;
}

QWidget* TControl::Widget() const { return guard_->widget.data(); }

void TControl::SetParent(TWinControl* parent) {
  parent_ = parent;
  QWidget* w = Widget();
  if (!w) return;
  bool wasVisible = !w->isHidden();
  w->setParent(parent ? parent->ClientWidget() : nullptr);
  if (parent && wasVisible) w->show();
}

// Geometry is read and written in the design's pixels. A window's place on the screen
// is the screen's own and is not scaled.
// Edges are converted, not lengths, so that controls that meet on screen meet in the
// design's pixels too.
int TControl::Left() const {
  QWidget* w = Widget();
  return !w ? 0 : w->isWindow() ? w->x() : vcl::FromPixelsX(w->x());
}
int TControl::Top() const {
  QWidget* w = Widget();
  return !w ? 0 : w->isWindow() ? w->y() : vcl::FromPixelsY(w->y());
}
int TControl::Width() const {
  QWidget* w = Widget();
  if (!w) return 0;
  return w->isWindow() ? vcl::FromPixelsX(w->width())
                       : vcl::FromPixelsX(w->x() + w->width()) - vcl::FromPixelsX(w->x());
}
int TControl::Height() const {
  QWidget* w = Widget();
  if (!w) return 0;
  return w->isWindow() ? vcl::FromPixelsY(w->height())
                       : vcl::FromPixelsY(w->y() + w->height()) - vcl::FromPixelsY(w->y());
}
void TControl::SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
void TControl::SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
void TControl::SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
void TControl::SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

void TControl::SetBounds(int left, int top, int width, int height) {
  if (QWidget* w = Widget()) {
    if (w->isWindow()) {
      w->move(left, top);
      w->resize(vcl::ToPixelsX(width), vcl::ToPixelsY(height));
    } else {
      QRect r = vcl::ToPixels(left, top, width, height);
      w->move(r.topLeft());
      w->resize(r.size());
    }
  }
}

bool TControl::Visible() const { return Widget() && !Widget()->isHidden(); }
void TControl::SetVisible(bool v) {
  if (Widget()) Widget()->setVisible(v);
}
bool TControl::Enabled() const { return Widget() && Widget()->isEnabled(); }
void TControl::SetEnabled(bool v) {
  if (Widget()) Widget()->setEnabled(v);
}
std::string TControl::Hint() const { return guard_->hint; }
void TControl::SetHint(const std::string& hint) {
  guard_->hint = hint;
  if (Widget()) Widget()->setToolTip(guard_->showHint ? vcl::ToQt(hint) : QString());
}
bool TControl::ShowHint() const { return guard_->showHint; }
void TControl::SetShowHint(bool v) {
  guard_->showHint = v;
  SetHint(guard_->hint);
}

void TWinControl::SetFocus() {
  if (Widget()) Widget()->setFocus();
}

// ---------------------------------------------------------------- forms

namespace {

// A child that is not hidden on purpose takes part, shown or not yet shown.
bool TakesPart(const QWidget* w) { return !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)); }

// The controls below container that Tab reaches, in reading order: row by row from the
// top, left to right within a row; a control that holds others (a group, a panel)
// gives its own in its place. Controls whose tops lie within half the lower one's
// height share a row, as a label, its edit and the button beside them do.
void ReadingOrder(QWidget* container, std::vector<QWidget*>& order) {
  std::vector<QWidget*> children;
  for (QObject* o : container->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && TakesPart(w)) children.push_back(w);
  std::stable_sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
  for (size_t first = 0; first < children.size();) {
    size_t end = first + 1;
    while (end < children.size() && children[end]->y() - children[first]->y() <=
                                        std::min(children[first]->height(), children[end]->height()) / 2)
      ++end;
    std::stable_sort(children.begin() + static_cast<long>(first), children.begin() + static_cast<long>(end),
                     [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    first = end;
  }
  for (QWidget* w : children) {
    if (w->focusPolicy() & Qt::TabFocus)
      order.push_back(w);
    else
      ReadingOrder(w, order);
  }
}

}  // namespace

class FormWidget : public QMainWindow {
 public:
  explicit FormWidget(TForm* form) : form_(form) {
    setCentralWidget(new QWidget(this));
    centralWidget()->setObjectName("client");
  }
  void Detach() { form_ = nullptr; }

  void setVisible(bool visible) override {
    if (visible && !isVisible() && form_) OwnedByMainForm();
    QMainWindow::setVisible(visible);
  }

 private:
  // Every other window of the program belongs to its main window, as the class library
  // makes the main form the owner of the others: the window manager keeps it in front
  // of the main window, places it over it and gives it a dialog's frame.
  void OwnedByMainForm() {
    TForm* main = Application->MainForm();
    QWidget* owner = main && main != form_ ? main->Widget() : nullptr;
    if (!owner || parentWidget() == owner) return;
    QPoint place = pos();
    bool placed = testAttribute(Qt::WA_Moved);
    setParent(owner, (windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    if (placed) move(place);
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QMainWindow::showEvent(e);
    if (!e->spontaneous()) {
      // Once laid out: the order is read from where the controls stand.
      std::vector<QWidget*> order;
      ReadingOrder(centralWidget(), order);
      for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
      if (form_ && form_->activeControl_) form_->activeControl_->SetFocus();
    }
    if (form_ && form_->OnShow && !e->spontaneous()) form_->OnShow(form_);
  }
  // The keys the focused control left alone: Enter presses the focused button, else the
  // default button; Escape the cancel button, and nothing where there is none.
  void keyPressEvent(QKeyEvent* e) override {
    bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    bool escape = e->key() == Qt::Key_Escape;
    Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    QPushButton* button = nullptr;
    if (enter && mods == Qt::NoModifier) {
      button = qobject_cast<QPushButton*>(focusWidget());
      if (!button || !Pressable(button)) button = Marked(vcl::kDefaultButton);
    } else if (escape && mods == Qt::NoModifier) {
      button = Marked(vcl::kCancelButton);
    }
    if (!button) return QMainWindow::keyPressEvent(e);
    e->accept();
    button->click();
  }
  bool Pressable(QPushButton* b) const { return b->window() == this && b->isVisible() && b->isEnabled(); }
  QPushButton* Marked(const char* property) const {
    for (QPushButton* b : findChildren<QPushButton*>())
      if (b->property(property).toBool() && Pressable(b)) return b;
    return nullptr;
  }
  void resizeEvent(QResizeEvent* e) override {
    QMainWindow::resizeEvent(e);
    if (form_ && form_->OnResize) form_->OnResize(form_);
  }
  void closeEvent(QCloseEvent* e) override {
    bool canClose = true;
    if (form_ && form_->OnCloseQuery) form_->OnCloseQuery(form_, canClose);
    if (canClose) {
      e->accept();
      if (form_ && form_->modalResult_ == mrNone && isModal()) form_->modalResult_ = mrCancel;
      if (form_ && Application->MainForm() == form_)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    } else {
      e->ignore();
    }
  }

 private:
  TForm* form_;
};

TForm::TForm(TComponent* owner) : TWinControl(owner, new FormWidget(this)) {}

QWidget* TForm::ClientWidget() const {
  auto* w = static_cast<QMainWindow*>(Widget());
  return w ? w->centralWidget() : nullptr;
}

std::string TForm::Caption() const { return Widget() ? vcl::ToStd(Widget()->windowTitle()) : std::string(); }
void TForm::SetCaption(const std::string& caption) {
  if (Widget()) Widget()->setWindowTitle(vcl::ToQt(caption));
}
int TForm::ClientWidth() const { return ClientWidget() ? vcl::FromPixelsX(ClientWidget()->width()) : 0; }
int TForm::ClientHeight() const { return ClientWidget() ? vcl::FromPixelsY(ClientWidget()->height()) : 0; }

void TForm::SetClientSize(int width, int height) {
  auto* w = static_cast<QMainWindow*>(Widget());
  if (!w) return;
  width = vcl::ToPixelsX(width);
  height = vcl::ToPixelsY(height);
  QWidget* menu = w->menuWidget();
  int extra = menu && !menu->isHidden() ? menu->sizeHint().height() : 0;
  if (w->minimumSize() == w->maximumSize()) w->setFixedSize(width, height + extra);
  w->resize(width, height + extra);
  // The layout places the client only when the window is shown; until then it is
  // given its size here so that the form reads back what was set.
  if (!w->isVisible() && w->centralWidget()) w->centralWidget()->resize(width, height);
}

void TForm::SetMinClientSize(int width, int height) {
  auto* w = static_cast<QMainWindow*>(Widget());
  if (!w) return;
  QWidget* menu = w->menuWidget();
  int extra = menu && !menu->isHidden() ? menu->sizeHint().height() : 0;
  w->setMinimumSize(vcl::ToPixelsX(width), vcl::ToPixelsY(height) + extra);
}

void TForm::SetDialogBorder(bool dialog) {
  QWidget* w = Widget();
  if (!w) return;
  bool shown = w->isVisible();
  // A dialog's frame: a title with its menu and close button, no minimise or maximise
  // button (they would do nothing to a window of fixed size), as the window manager
  // reads the hints.
  Qt::WindowFlags type = dialog ? Qt::Dialog : (w->parentWidget() ? Qt::Dialog : Qt::Window);
  w->setWindowFlags(dialog ? type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowCloseButtonHint
                           : type);
  if (dialog)
    w->setFixedSize(w->size());
  else {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  // Changing the hints hides a window; one that was shown stays so.
  if (shown) w->show();
}

void TForm::BringToFront() {
  QWidget* w = Widget();
  if (!w) return;
  w->show();
  w->raise();
  w->activateWindow();
}

void TForm::Close() {
  if (Widget()) Widget()->close();
}

void TForm::SetModalResult(TModalResult r) {
  modalResult_ = r;
  if (r != mrNone && Widget() && Widget()->isModal()) Widget()->close();
}

TModalResult TForm::ShowModal() {
  QWidget* w = Widget();
  if (!w) return mrCancel;
  modalResult_ = mrNone;
  w->setWindowModality(Qt::ApplicationModal);
  w->show();
  QEventLoop loop;
  QPointer<QWidget> guard(w);
  while (guard && guard->isVisible() && modalResult_ == mrNone) {
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    CheckSynchronize();
  }
  if (guard) {
    guard->hide();
    guard->setWindowModality(Qt::NonModal);
  }
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  return modalResult_;
}

// ---------------------------------------------------------------- application

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

bool TApplication::Initialized() const { return QApplication::instance() != nullptr; }

namespace {

QtMessageHandler g_qtHandler = nullptr;
// While Qt tries the platforms in turn, the notes of those that failed: the program
// says itself, once, that it could not reach the display.
bool g_platformsTried = false;

// Two notes Qt writes in every run without a desktop session, about nothing the user
// can or need act on; a scheduler would mail them every night. Everything else Qt says
// goes on as it would.
void QtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && (message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set") ||
                               message.startsWith("This plugin does not support propagateSizeHints")))
    return;
  if (g_platformsTried && (message.startsWith("could not connect to display") ||
                           message.startsWith("Could not load the Qt platform plugin") ||
                           message.startsWith("Could not find the Qt platform plugin")))
    return;
  if (g_qtHandler) {
    g_qtHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

void TApplication::Initialize(int& argc, char** argv) {
  if (Initialized()) return;
  static bool filtered = false;
  if (!filtered) g_qtHandler = qInstallMessageHandler(QtMessages);
  filtered = true;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool noDisplay = !(display && *display) && !(wayland && *wayland);
  bool chosen = platform && *platform;
  if (noDisplay && !chosen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A display that names a dead server (a cron job that inherited DISPLAY) would make
  // Qt abort: it tries the desktop's platforms as it would, then the offscreen one. The
  // list is for this process only, not for the tools it starts.
  g_platformsTried = !noDisplay && !chosen;
  if (g_platformsTried) setenv("QT_QPA_PLATFORM", (wayland && *wayland) ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
  new QApplication(argc, argv);
  if (g_platformsTried) {
    unsetenv("QT_QPA_PLATFORM");
    g_platformsTried = false;
    displayUnreachable_ = QGuiApplication::platformName() == "offscreen";
  }
  // What Qt left of the arguments, its own options taken out, as bytes.
  SetProcessArguments(argc, argv);
  // A cron job that names the offscreen platform itself must not wait on a window either.
  QString shown = QGuiApplication::platformName();
  const char* answered = std::getenv("TARNOVA_OFFSCREEN_ANSWERED");
  if ((shown == "offscreen" || shown == "minimal") && !(answered && std::string(answered) == "1")) unattended_ = true;
  QApplication::setQuitOnLastWindowClosed(false);
  SetSynchronizeWakeup([] {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
  });
}

bool LoadQtTranslations(const std::string& locale) {
  if (!QCoreApplication::instance()) return false;
  // Numbers, sizes, dates and type names in Qt's dialogs follow the language shown,
  // not the system's.
  QLocale::setDefault(QLocale(vcl::ToQt(locale)));
  static QTranslator* installed = nullptr;
  auto drop = [] {
    if (!installed) return;
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  };
  // Qt speaks English by itself: no translation to load.
  if (locale.rfind("en", 0) == 0 || locale == "C") {
    drop();
    return true;
  }
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QLocale(vcl::ToQt(locale)), "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    // Left as it was, a translation of the other language would speak on.
    drop();
    return false;
  }
  drop();
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

namespace {

int g_signalPipe[2] = {-1, -1};
std::function<void(int)> g_endSignalHandler;

void EndSignal(int number) {
  int saved = errno;
  auto byte = static_cast<unsigned char>(number);
  ssize_t written = write(g_signalPipe[1], &byte, 1);
  (void)written;
  errno = saved;
}

}  // namespace

void TApplication::CatchEndSignals(std::function<void(int)> handler) {
  if (!Initialized() || g_signalPipe[0] >= 0) return;
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_endSignalHandler = std::move(handler);
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { ServeEndSignals(); });
  struct sigaction action {};
  action.sa_handler = EndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

bool TApplication::ServeEndSignals() {
  if (g_signalPipe[0] < 0) return false;
  bool served = false;
  unsigned char byte;
  while (read(g_signalPipe[0], &byte, 1) == 1) {
    served = true;
    if (g_endSignalHandler) g_endSignalHandler(byte);
  }
  return served;
}

bool TApplication::WaitForEndSignal(int milliseconds) {
  if (g_signalPipe[0] < 0) {
    if (milliseconds > 0) usleep(static_cast<useconds_t>(milliseconds) * 1000);
    return false;
  }
  pollfd p{g_signalPipe[0], POLLIN, 0};
  // A signal that interrupts the poll has written its byte before: read below.
  poll(&p, 1, std::max(milliseconds, 0));
  return ServeEndSignals();
}

bool TApplication::CloseModalWindows() {
  bool closed = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->isModal()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->reject();
    else
      w->close();
    closed = true;
  }
  return closed;
}

void TApplication::Run() {
  if (!mainForm_ || terminated_ || !Initialized()) return;
  QWidget* w = mainForm_->Widget();
  if (!w) return;
  QObject::connect(w, &QObject::destroyed, qApp, &QCoreApplication::quit);
  if (!w->isVisible()) w->show();
  if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TApplication::ProcessMessages() {
  if (Initialized()) QCoreApplication::processEvents();
  CheckSynchronize();
}

namespace {
// What a title bar takes beside its title: the window's buttons and margins.
constexpr int kTitleBarButtons = 140;
}  // namespace

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
  int kind = flags & 0xF;
  bool second = (flags & MB_DEFBUTTON2) != 0;
  int answers[3] = {IDOK, 0, 0};
  int count = 1;
  switch (kind) {
    case MB_OKCANCEL:
      answers[0] = IDOK;
      answers[1] = IDCANCEL;
      count = 2;
      break;
    case MB_YESNO:
      answers[0] = IDYES;
      answers[1] = IDNO;
      count = 2;
      break;
    case MB_YESNOCANCEL:
      answers[0] = IDYES;
      answers[1] = IDNO;
      answers[2] = IDCANCEL;
      count = 3;
      break;
    default:
      break;
  }
  int defaultAnswer = answers[second && count > 1 ? 1 : 0];
  if (unattended_ || !Initialized()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return defaultAnswer;
  }
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  if (!owner && mainForm_) owner = mainForm_->Widget();
  QMessageBox box(owner);
  box.setWindowTitle(vcl::ToQt(caption));
  box.setText(vcl::ToQt(text));

  int icon = flags & 0xF0;
  box.setIcon(icon == MB_ICONERROR         ? QMessageBox::Critical
              : icon == MB_ICONQUESTION    ? QMessageBox::Question
              : icon == MB_ICONWARNING     ? QMessageBox::Warning
              : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                           : QMessageBox::NoIcon);
  QPushButton* buttons[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < count; ++i) {
    switch (answers[i]) {
      case IDOK:
        buttons[i] = box.addButton(QMessageBox::Ok);
        break;
      case IDCANCEL:
        buttons[i] = box.addButton(QMessageBox::Cancel);
        break;
      case IDYES:
        buttons[i] = box.addButton(QMessageBox::Yes);
        break;
      case IDNO:
        buttons[i] = box.addButton(QMessageBox::No);
        break;
    }
  }
  box.setDefaultButton(buttons[second && count > 1 ? 1 : 0]);
  // A caption may say what the text does not (a folder created or not): the window
  // manager would cut it to the box's width, so the box is made wide enough for it in
  // a title bar's bold font, with room for the bar's buttons. Added last: the box lays
  // itself out anew as it is filled.
  QFont title = box.font();
  title.setBold(true);
  int wanted = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  box.exec();
  for (int i = 0; i < count; ++i)
    if (box.clickedButton() == buttons[i]) return answers[i];
  return count > 1 ? (kind == MB_YESNO ? IDNO : IDCANCEL) : IDOK;
}

void TApplication::ShowException(const std::exception& e) { MessageBox(e.what(), title_, MB_OK | MB_ICONERROR); }

bool TApplication::HelpCommand(int, long) {
  if (helpFile_.empty()) return false;
  // The desktop's opener, as the shell's open verb runs it.
  return ShellExecuteA(nullptr, "open", helpFile_.c_str(), "", "", SW_SHOW) > 32;
}
