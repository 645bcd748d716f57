// The windows of the drivers that keep their own components: the summary window
// ("Installation Completed") with its text and one or two buttons, the enhanced-security
// password form with two hidden entries, and a question with a check box (the uninstall's
// purge choice). Screen on only; the callers decide what happens with the screen off.
//
//   const bool restart = RunSummaryWindow(title, text, "Exit", "Restart");
//   PasswordForm form(title, explanation, confirmLabel, "OK", "Skip");
//   while (form.Run()) { if (form.First() == form.Second()) break; }
#pragma once

#include <string>

// The text (scrolling when long) over a row of the buttons; the focus on `exitLabel`. True
// when `secondLabel` (may be null: one button) ended it.
bool RunSummaryWindow(const char* title, const char* text, const char* exitLabel,
                      const char* secondLabel);

// The password window: the explanation, a hidden entry, the confirmation label, a second
// hidden entry and the OK and Skip buttons. It stays on the screen between runs, so the
// entries keep what was typed, and goes when the object does.
class PasswordForm {
 public:
  PasswordForm(const char* title, const char* explanation, const char* confirmLabel,
               const char* okLabel, const char* skipLabel);
  ~PasswordForm();
  PasswordForm(const PasswordForm&) = delete;
  PasswordForm& operator=(const PasswordForm&) = delete;

  // Runs until OK (true) or Skip (false) ends it.
  bool Run();
  std::string First() const;
  std::string Second() const;

 private:
  struct Handles;
  Handles* handles_;
};

// The question dialog with a check box row under its text (`width` columns) between the text
// and the buttons; `marked` goes in as the first state and comes back as the last one. True
// when the second button ended it.
bool AskQuestionWithCheckbox(const char* title, const char* text, const char* checkboxText,
                             int width, bool& marked, const char* first, const char* second);
