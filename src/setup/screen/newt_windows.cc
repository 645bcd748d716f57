// The windows that stay on the text screen while a long step runs: the status window and
// the percent window. Both are standing windows: a dialog takes them down and puts them
// back as they were.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/display/local_text.h"
#include "setup/screen/newt_impl.h"

namespace {

// The label is "%3u%%" of a percentage of at most 100: five bytes, its end included.
void SetBar(PercentWindow& window, int percentage) {
  char text[12];
  std::snprintf(text, sizeof text, "%3u%%", static_cast<unsigned>(percentage) % 1000);
  newtLabelSetText(Newt(window.label), text);
  newtScaleSet(Newt(window.scale), static_cast<unsigned long long>(percentage));
}

class StatusOnScreen final : public StandingWindow {
 public:
  StatusOnScreen(int width, int height, const char* title, const char* text)
      : width_(width), height_(height), title_(title != nullptr ? title : ""), text_(text) {}

  void Draw() override {
    newtCenteredWindow(width_, height_, title_.empty() ? nullptr : title_.c_str());
    newtComponent box = newtTextbox(1, 1, width_ - 2, height_ - 2, NEWT_FLAG_WRAP);
    newtTextboxSetText(box, text_.c_str());
    // Drawn once and forgotten: the window stays without waiting for a key.
    newtComponent form = newtForm(nullptr, nullptr, 0);
    newtFormAddComponent(form, box);
    newtDrawForm(form);
    newtRefresh();
    newtFormDestroy(form);
  }
  void Remove() override { newtPopWindow(); }

 private:
  int width_;
  int height_;
  std::string title_;
  std::string text_;
};

// The status windows opened on the screen, the latest last.
std::vector<std::unique_ptr<StatusOnScreen>>& StatusWindows() {
  static std::vector<std::unique_ptr<StatusOnScreen>> windows;
  return windows;
}

const Common::RunValue kStatusWindows([] { StatusWindows().clear(); });

class PercentOnScreen final : public PercentWindow, public StandingWindow {
 public:
  PercentOnScreen(const char* title, const char* text)
      : title_(title != nullptr ? title : ""), text_(text != nullptr ? text : "") {}

  void Draw() override {
    newtGrid grid = newtCreateGrid(1, 3);
    newtComponent box = newtTextbox(-1, -1, 58, 2, NEWT_FLAG_WRAP);
    newtTextboxSetText(box, text_.c_str());
    newtGridSetField(grid, 0, 1, NEWT_GRID_COMPONENT, box, 3, 0, 3, 0, kAnchorLeft, kGrowHeight);
    const char* label = LocalText(GetMessageStringW(MSG_UI_PROGRESS_STATUS), kNoFitting);
    ScreenGrid* bar = MakeLabeledScale(label, TextDisplayWidthOrZero(label, std::strlen(label)),
                                       &scale, &this->label);
    newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID, Newt(bar), 0, 1, 0, 0, kAnchorCentre, 0);
    newtGridWrappedWindow(grid, const_cast<char*>(title_.c_str()));
    newtComponent made = newtForm(nullptr, nullptr, 0);
    newtGridAddComponentsToForm(grid, made, 1);
    newtGridFree(grid, 1);
    form = Screen(made);
    if (shown > 0) SetBar(*this, shown);
    newtDrawForm(made);
    newtRefresh();
  }
  void Remove() override {
    newtFormDestroy(Newt(form));
    newtPopWindow();
  }

 private:
  std::string title_;
  std::string text_;
};

}  // namespace

void OpenStatusWindowOnScreen(int width, int height, const char* title, const char* text) {
  auto window = std::make_unique<StatusOnScreen>(width, height, title, text);
  OpenStanding(*window);
  StatusWindows().push_back(std::move(window));
}

bool CloseStatusWindowOnScreen() {
  std::vector<std::unique_ptr<StatusOnScreen>>& windows = StatusWindows();
  if (windows.empty()) return false;
  CloseStanding(*windows.back());
  windows.pop_back();
  return true;
}

PercentWindow* OpenPercentWindowOnScreen(const char* title, const char* text) {
  auto window = std::make_unique<PercentOnScreen>(title, text);
  OpenStanding(*window);
  return window.release();
}

// A window taken down by a dialog shows the percentage when it is put back.
void ShowPercentOnScreen(PercentWindow& window, int percentage) {
  if (!StandingShown(static_cast<PercentOnScreen&>(window))) return;
  SetBar(window, percentage);
  newtRefresh();
}

void ClosePercentWindowOnScreen(PercentWindow* window) {
  auto* onScreen = static_cast<PercentOnScreen*>(window);
  CloseStanding(*onScreen);
  delete onScreen;
}
