#pragma once

// A component that catches the files dropped from the file manager on one control
// and reports them through an event: the names of the last drop, their count and
// where they were dropped.

#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/ShellDrop.h"

class TFilesDrop : public TComponent {
 public:
  explicit TFilesDrop(TComponent* owner);
  ~TFilesDrop() override;

  // Full path of each file of the last drop, in the order the file manager gave them.
  TStrings* Files() const { return files_.get(); }
  int FileCount() const { return fileCount_; }
  bool EnableDrop() const { return enableDrop_; }
  // Only with a control set.
  void SetEnabled(bool enable);
  TWinControl* DropControl() const { return dropControl_; }
  // Hooks the control's drops, and lets a control set before go; the same control
  // again changes nothing, null lets go of the one set.
  void SetParentControl(TWinControl* control);
  // Called after each drop, with the component as sender.
  TNotifyEvent OnDrop;
  // Where the last drop happened, in the control's client coordinates.
  TPoint DropPoint;

 private:
  void InitControl();
  void DestroyControl();
  void WndProc(HDROP drop);
  void DropFiles(HDROP drop);

  std::unique_ptr<TStringList> files_;
  int fileCount_ = 0;
  bool enableDrop_ = false;
  HWND DropWindow = nullptr;
  DropHook* WindowProcInstance = nullptr;
  TWinControl* dropControl_ = nullptr;
};
