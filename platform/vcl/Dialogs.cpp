#include "platform/vcl/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "platform/vcl/Forms.h"
#include "platform/vcl/QtSupport.h"

namespace {

// "Text|*.a;*.b|Other|*.c" becomes the name filters "Text (*.a *.b)" and "Other (*.c)".
QStringList NameFilters(const std::string& filter) {
  QStringList parts = vcl::ToQt(filter).split('|');
  QStringList result;
  // Parts are taken in pairs, so a last description without patterns is dropped: "Text|*.a|Other"
  // gives only "Text (*.a)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    result << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return result;
}

QWidget* WindowOf(const TComponent* owner) {
  // Climbs the owners to the nearest control that has a widget; without one the dialog gets no
  // parent.
  for (const TComponent* o = owner; o; o = o->Owner())
    if (auto* c = dynamic_cast<const TControl*>(o))
      if (QWidget* w = c->Widget()) return w->window();
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- file dialogs

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

bool TOpenDialog::Execute() { return Run(false); }
bool TSaveDialog::Execute() { return Run(true); }

bool TOpenDialog::Run(bool save) {
  if (Application->Unattended() || !Application->Initialized()) return false;
  QFileDialog dialog(WindowOf(Owner()), vcl::ToQt(title_));
  vcl::PrepareFileDialog(dialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(!save && (options_ & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(save && (options_ & ofOverwritePrompt)));
  dialog.setOption(QFileDialog::ReadOnly, false);
  QStringList filters = NameFilters(filter_);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(vcl::ToQt(defaultExt_));
  if (!fileName_.empty()) dialog.selectFile(vcl::ToQt(fileName_));
  if (dialog.exec() != QDialog::Accepted) return false;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  const QString chosen = QDir::cleanPath(files.first());
  if ((options_ & ofPathMustExist) && !QFileInfo(chosen).absoluteDir().exists()) {
    // Nothing could be written there: the name is refused, in Qt's own words.
    Application->MessageBox(
        vcl::ToStd(QCoreApplication::translate(
                       "QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                       .arg(QFileInfo(chosen).absolutePath())),
        title_, MB_OK | MB_ICONWARNING);
    return false;
  }
  fileName_ = vcl::ToStd(chosen);
  return true;
}
