/*
 * Turns drops on one control's window into a list of paths, a count and a point, then raises
 * OnDrop. SetParentControl drives the rest: it hooks the window before accepting drops, and
 * unhooks it on release.
 */
#include "app/FilesDrop.h"

#include <vector>

TFilesDrop::TFilesDrop(TComponent* owner) : TComponent(owner), files_(std::make_unique<TStringList>()) {}

TFilesDrop::~TFilesDrop() {
  DestroyControl();
  SetEnabled(false);
}

void TFilesDrop::SetParentControl(TWinControl* control) {
  if (control == dropControl_) return;
  if (control) {
    if (dropControl_) DestroyControl();
    dropControl_ = control;
    InitControl();
    SetEnabled(true);
  } else {
    DestroyControl();
    // Must come before dropControl_ is cleared: without a control, SetEnabled returns before
    // refusing drops.
    SetEnabled(false);
    dropControl_ = nullptr;
    DropWindow = nullptr;
  }
}

void TFilesDrop::InitControl() {
  DropWindow = dropControl_->Widget();
  WindowProcInstance = HookDropFiles(DropWindow, [this](HDROP drop) { WndProc(drop); });
}

void TFilesDrop::DestroyControl() {
  if (!DropWindow) return;
  UnhookDropFiles(WindowProcInstance);
  WindowProcInstance = nullptr;
}

void TFilesDrop::SetEnabled(bool enable) {
  if (!dropControl_) return;
  enableDrop_ = enable;
  // The control may already be gone with its form.
  if (dropControl_->Widget()) DragAcceptFiles(DropWindow, enable);
}

void TFilesDrop::WndProc(HDROP drop) { DropFiles(drop); }

void TFilesDrop::DropFiles(HDROP drop) {
  files_->Clear();
  fileCount_ = static_cast<int>(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0));
  DragQueryPoint(drop, &DropPoint);
  std::vector<char> name(128);
  for (int i = 0; i < fileCount_; ++i) {
    // The length returned leaves out the final zero: a 200-character path needs 201 bytes, so the
    // 128-byte buffer grows.
    UINT needed = DragQueryFileA(drop, static_cast<UINT>(i), nullptr, 0) + 1;
    if (needed > name.size()) name.assign(needed, '\0');
    DragQueryFileA(drop, static_cast<UINT>(i), name.data(), static_cast<UINT>(name.size()));
    files_->Add(name.data());
  }
  // Releases the drop's memory, so names and point are copied out first.
  DragFinish(drop);
  if (OnDrop) OnDrop(this);
}
