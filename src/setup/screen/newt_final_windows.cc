// The summary window and the password form, drawn with newt.
#include <string>

#include "setup/screen/final_windows.h"
#include "setup/screen/newt_impl.h"

namespace {

// Goes through SetComponentCell rather than newtGridSetField, so that a flowed text records its
// cell and the dialog can set it again after cutting its rows.
void Place(newtGrid grid, int row, newtComponent component, int bottom) {
  SetComponentCell(grid, 0, row, component, 0, 0, 0, bottom, kAnchorLeft, 0);
}

// Runs the form of the current dialog until a button of the two ends it; true for the first.
bool RunUntil(newtComponent form, newtComponent first, newtComponent second) {
  // Exits for another reason, such as a hot key that scrolls nothing, run the same form again.
  // With a null second only the first button ends the loop.
  for (;;) {
    const newtExitStruct exit = DialogScope::Current().Run(form);
    if (exit.reason != newtExitStruct::NEWT_EXIT_COMPONENT) continue;
    if (exit.u.co == first) return true;
    if (second != nullptr && exit.u.co == second) return false;
  }
}

}  // namespace

bool RunSummaryWindow(const char* title, const char* text, const char* exitLabel,
                      const char* secondLabel) {
  // Made first, so that it is destroyed last: the form goes before the scope pops the window.
  // RunUntil finds this scope through DialogScope::Current.
  DialogScope scope;
  const int cols = ScreenCols();
  ScreenComponent* box = MakeScrollableText(text, cols - 3, cols * 60 / 80);
  ScreenComponent* exitButton = nullptr;
  ScreenComponent* secondButton = nullptr;
  ScreenGrid* buttons = MakeButtonRow(&exitButton, secondLabel != nullptr ? &secondButton : nullptr,
                                      exitLabel, secondLabel);
  newtGrid grid = newtCreateGrid(1, 3);
  Place(grid, 0, Newt(box), 0);
  // Row 1 is left unset and takes no space; the top padding of 1 parts the buttons from the text.
  newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID, Newt(buttons), 0, 1, 0, -1, 0, kGrowWidth);
  const OwnedForm form = NewForm();
  scope.Open(grid, title, form.get());
  // Possible only after Open, which adds the button to the form. Open also frees the grid with its
  // subgrids, so neither may be used from here on.
  newtFormSetCurrent(form.get(), Newt(exitButton));
  const bool second = !RunUntil(form.get(), Newt(exitButton), Newt(secondButton));
  return second && secondButton != nullptr;
}

// Lives as long as the PasswordForm, so the window stays up after Run returns and the entries can
// still be read or the form run again.
struct PasswordForm::Handles {
  // The entries keep the arrow keys.
  DialogScope scope{false};
  newtComponent form = nullptr;
  newtComponent first = nullptr;
  newtComponent second = nullptr;
  newtComponent ok = nullptr;
  newtComponent skip = nullptr;
};

PasswordForm::PasswordForm(const char* title, const char* explanation, const char* confirmLabel,
                           const char* okLabel, const char* skipLabel)
    : handles_(new Handles) {
  const int cols = ScreenCols();
  // Hidden entries do not show what is typed; without NEWT_FLAG_SCROLL they take no more than
  // their 30 columns.
  handles_->first = newtEntry(0, 0, nullptr, 30, nullptr, NEWT_FLAG_HIDDEN);
  handles_->second = newtEntry(0, 0, nullptr, 30, nullptr, NEWT_FLAG_HIDDEN);
  ScreenComponent* ok = nullptr;
  ScreenComponent* skip = nullptr;
  ScreenGrid* buttons = MakeButtonRow(&ok, &skip, okLabel, skipLabel);
  handles_->ok = Newt(ok);
  handles_->skip = Newt(skip);
  newtGrid grid = newtCreateGrid(1, 6);
  Place(grid, 0, Newt(MakeScrollableText(explanation, cols - 3, cols / 2)), 0);
  // The bottom padding leaves a blank row between the first entry and the text of the second.
  Place(grid, 1, handles_->first, 1);
  Place(grid, 2, Newt(MakeScrollableText(confirmLabel, cols - 3, cols / 2)), 0);
  Place(grid, 3, handles_->second, 0);
  newtGridSetField(grid, 0, 4, NEWT_GRID_SUBGRID, Newt(buttons), 0, 1, 0, -1, kAnchorRight,
                   kGrowWidth);
  handles_->form = newtForm(nullptr, nullptr, 0);
  handles_->scope.Open(grid, title, handles_->form);
  newtFormSetCurrent(handles_->form, handles_->ok);
}

// The form goes first; the scope then pops the window.
PasswordForm::~PasswordForm() {
  // Once the screen has been left, the form is not touched, just as the scope then pops no window.
  if (TextScreenActive) newtFormDestroy(handles_->form);
  delete handles_;
}

// The form's scope must be the innermost one here, so a dialog opened over it has to be gone
// before the next call.
bool PasswordForm::Run() { return RunUntil(handles_->form, handles_->ok, handles_->skip); }

std::string PasswordForm::First() const {
  // The value points into the entry's own buffer; the returned string is a copy that outlives the
  // form.
  const char* value = newtEntryGetValue(handles_->first);
  return value != nullptr ? value : "";
}

std::string PasswordForm::Second() const {
  const char* value = newtEntryGetValue(handles_->second);
  return value != nullptr ? value : "";
}

bool AskQuestionWithCheckbox(const char* title, const char* text, const char* checkboxText,
                             int width, bool& marked, const char* first, const char* second) {
  // The dialog's components live in this form until the check box has been read.
  const OwnedForm form = NewForm();
  ScreenComponent* checkbox = nullptr;
  ScreenComponent* label = nullptr;
  ScreenGrid* row = MakeCheckboxRow(checkboxText, width, marked, &checkbox, &label);
  const bool secondChosen = RunDialog(title, text, nullptr, nullptr, row, first, second, false,
                                      nullptr, Screen(form.get()));
  // Stored whichever button ended the dialog; a throw out of RunDialog leaves the caller's value
  // as it was.
  marked = IsCheckboxMarked(checkbox);
  return secondChosen;
}
