/*
 * Draws the progress of a package transaction on the text screen, either as a window with two bars
 * or as a status window naming the package. StartItem and Update first store what they are told in
 * members and then refresh the newt components, so a window taken down meanwhile is rebuilt from
 * the stored values. StartItem must precede the Update calls of its package, because it sets the
 * size by which the overall bar weighs them. The two creating functions choose between screen and
 * plain lines once, at creation.
 */
#include "setup/screen/rpm_progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/display/local_text.h"
#include "run/operator/unattended_operator.h"
#include "setup/screen/newt_impl.h"

namespace {

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

std::string Text(const char* text) { return text != nullptr ? text : ""; }

void ShowPercent(newtComponent scale, newtComponent label, std::uint64_t percent) {
  // The overall ratio passes 100 when the packages' sizes add up to more than the announced total;
  // the cap also keeps the label within four characters and its end.
  percent = std::min<std::uint64_t>(percent, 100);
  char text[8];
  std::snprintf(text, sizeof text, "%3llu%%", static_cast<unsigned long long>(percent));
  newtLabelSetText(label, text);
  newtScaleSet(scale, percent);
}

// The transaction's window: the package's name, size and summary, its own bar and the bar
// of the whole transaction. A standing window: a question asked while it is up takes it
// down, and it comes back with what it shows now.
class realRpmProgress final : public rpmProgress, public StandingWindow {
 public:
  realRpmProgress(const char* title, std::uint64_t total) : title_(Text(title)), total_(total) {
    // Registered from the body, when the members that Draw reads have their initial values.
    OpenStanding(*this);
  }
  ~realRpmProgress() override { CloseStanding(*this); }

  void StartItem(std::uint64_t size, const char* name, const char* summary) override {
    if (!TextScreenActive) return;
    packagePercent_ = 0;
    // The previous package counts as finished in full before its size is replaced. With a total of
    // 400 and packages of 100 and 300, starting the second gives finished_ 100 and an overall 25%.
    finished_ += current_;
    current_ = size;
    overallPercent_ = Overall(0);
    name_ = Text(name);
    size_ = std::to_string(size);
    summary_ = Text(summary);
    // While the window is down its components are destroyed and their pointers stale, so only the
    // stored values change; Draw shows them later.
    if (!StandingShown(*this)) return;
    ShowValues();
    newtDrawForm(form_);
    newtRefresh();
  }

  void Update(std::uint64_t done, std::uint64_t total) override {
    if (!TextScreenActive) return;
    // A caller without a total of its own is measured against the size given to StartItem.
    if (total == 0) total = current_;
    // The larger of the two is the divisor, so a count beyond the total gives 100 and not more: 30
    // of 20 is 30 * 100 / 30. When both are zero the bar stays at 0.
    const std::uint64_t base = std::max(done, total);
    packagePercent_ = base == 0 ? 0 : done * 100 / base;
    overallPercent_ = Overall(packagePercent_);
    if (!StandingShown(*this)) return;
    ShowPercent(packageScale_, packageLabel_, packagePercent_);
    ShowPercent(overallScale_, overallLabel_, overallPercent_);
    newtRefresh();
  }

  void Draw() override {
    // Build makes new components with empty labels, so ShowValues must follow it before the form
    // is drawn.
    Build();
    ShowValues();
    newtDrawForm(form_);
    newtRefresh();
  }

  void Remove() override {
    // Destroying the form frees the labels, the box and the scales added to it; the members
    // pointing at them are valid again only after the next Build.
    newtFormDestroy(form_);
    newtPopWindow();
    form_ = nullptr;
  }

 private:
  // A transaction of packages that report no size (system packages) has no overall ratio:
  // it stays at 0.
  std::uint64_t Overall(std::uint64_t packagePercent) const {
    if (total_ == 0) return 0;
    // Percent of the current package times its size, plus 100 for each byte finished, over the
    // total. At 50% of a 300 package after one of 100, in a total of 400: (15000 + 10000) / 400 =
    // 62.
    return (packagePercent * current_ + finished_ * 100) / total_;
  }

  void ShowValues() {
    ShowPercent(packageScale_, packageLabel_, packagePercent_);
    ShowPercent(overallScale_, overallLabel_, overallPercent_);
    newtLabelSetText(nameLabel_, name_.c_str());
    newtLabelSetText(sizeLabel_, size_.c_str());
    newtTextboxSetText(summaryBox_, summary_.c_str());
  }

  // Caption in the left column with one blank column after it, value in the right; the value may
  // grow in height, which the two-row summary uses.
  newtGrid LabelRow(newtGrid grid, int row, MessageId caption, newtComponent value) {
    newtGridSetField(grid, 0, row, NEWT_GRID_COMPONENT, newtLabel(-1, -1, Catalogue(caption)), 0, 0,
                     1, 0, kAnchorLeft, 0);
    newtGridSetField(grid, 1, row, NEWT_GRID_COMPONENT, value, 0, 0, 0, 0, kAnchorLeft,
                     kGrowHeight);
    return grid;
  }

  // The scale and its percent label come back through the references, so that ShowPercent can
  // reach them after the grid is freed.
  newtGrid Scale(MessageId caption, newtComponent& scale, newtComponent& label) {
    const char* text = Catalogue(caption);
    ScreenComponent* bar = nullptr;
    ScreenComponent* percent = nullptr;
    ScreenGrid* grid =
        MakeLabeledScale(text, TextDisplayWidthOrZero(text, std::strlen(text)), &bar, &percent);
    scale = Newt(bar);
    label = Newt(percent);
    return Newt(grid);
  }

  void Build() {
    labelWidth_ = 0;
    for (MessageId id : {MSG_UI_NAME, MSG_UI_SIZE, MSG_UI_SUMMARY}) {
      labelWidth_ = std::max<std::uint32_t>(
          labelWidth_, static_cast<std::uint32_t>(LocalTextWidth(GetMessageStringW(id))));
    }
    nameLabel_ = newtLabel(-1, -1, "");
    sizeLabel_ = newtLabel(-1, -1, "");
    // The summary takes what the widest caption leaves of 59 columns, and at least one: a caption
    // of 9 columns leaves 50.
    summaryBox_ =
        newtTextbox(-1, -1, std::max(1, 59 - static_cast<int>(labelWidth_)), 2, NEWT_FLAG_WRAP);
    newtGrid labels = newtCreateGrid(2, 3);
    LabelRow(labels, 0, MSG_UI_NAME, nameLabel_);
    LabelRow(labels, 1, MSG_UI_SIZE, sizeLabel_);
    LabelRow(labels, 2, MSG_UI_SUMMARY, summaryBox_);
    newtGrid grid = newtCreateGrid(1, 4);
    newtGridSetField(grid, 0, 0, NEWT_GRID_SUBGRID, labels, 0, 0, 0, 0, kAnchorCentre, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_SUBGRID,
                     Scale(MSG_UI_PACKAGE_PROGRESS, packageScale_, packageLabel_), 0, 1, 0, 0,
                     kAnchorCentre, 0);
    newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID,
                     Scale(MSG_UI_OVERALL_PROGRESS, overallScale_, overallLabel_), 0, 1, 0, 0,
                     kAnchorCentre, 0);
    // The window gets its size from the grid, so the fields must be set before this. The form then
    // takes over the components, sub-grids included, and the grids alone are freed.
    newtGridWrappedWindow(grid, const_cast<char*>(title_.c_str()));
    form_ = newtForm(nullptr, nullptr, 0);
    newtGridAddComponentsToForm(grid, form_, 1);
    newtGridFree(grid, 1);
  }

  std::string title_;
  newtComponent form_ = nullptr;
  newtComponent nameLabel_ = nullptr;
  newtComponent sizeLabel_ = nullptr;
  newtComponent summaryBox_ = nullptr;
  newtComponent packageScale_ = nullptr;
  newtComponent packageLabel_ = nullptr;
  newtComponent overallScale_ = nullptr;
  newtComponent overallLabel_ = nullptr;
  std::string name_;
  std::string size_;
  std::string summary_;
  std::uint64_t packagePercent_ = 0;
  std::uint64_t overallPercent_ = 0;
  // Size of the package under way; it joins finished_ only when the next one starts.
  std::uint64_t current_ = 0;
  std::uint64_t finished_ = 0;
  std::uint32_t labelWidth_ = 0;
  std::uint64_t total_;
};

// One status window per package, naming it.
class statusRpmProgress final : public rpmProgress {
 public:
  explicit statusRpmProgress(const char* title) : title_(title != nullptr ? title : "") {}
  // The last package's window has no successor to close it, so it goes here.
  ~statusRpmProgress() override {
    if (open_) CloseStatusWindow();
  }

  void StartItem(std::uint64_t, const char* name, const char*) override {
    if (open_) CloseStatusWindow();
    // The name is passed as an argument, not as the format, so a percent sign in it is printed as
    // it is.
    OpenStatusWindow(50, 3, title_.c_str(), "%s", name != nullptr ? name : "");
    open_ = true;
  }
  void Update(std::uint64_t, std::uint64_t) override {}

 private:
  std::string title_;
  // False until the first StartItem, so that no status window opened by somebody else is closed in
  // its place.
  bool open_ = false;
};

}  // namespace

// With the screen off both are the unattended operator's lines.
std::unique_ptr<rpmProgress> CreateRpmProgressWindow(const char* title, std::uint64_t total) {
  // Text turns a null title into an empty one, which a std::string needs.
  if (!TextScreenActive) return Setup::UnattendedOperator().PackageProgress(Text(title), total);
  return std::make_unique<realRpmProgress>(title, total);
}

std::unique_ptr<rpmProgress> CreateStatusProgress(const char* title) {
  if (!TextScreenActive) return Setup::UnattendedOperator().PackageStatus(Text(title));
  return std::make_unique<statusRpmProgress>(title);
}
