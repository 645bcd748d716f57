// The operator of an interactive run: questions, notices, the check list, status and
// progress windows drawn on the text screen with the dialogs of text_output.h. Until the
// screen is open it answers as the unattended operator does.
//
//   static Setup::ScreenOperator screen;
//   Setup::UseOperator(&screen);   // the entry, once, for a run without --auto
#pragma once

#include "run/operator/unattended_operator.h"

namespace Setup {

class ScreenOperator final : public Operator {
 public:
  bool Interactive() const override;
  // The screen's columns while it is open.
  int TextColumns() const override;
  Answer Ask(const Question& question) override;
  void Tell(const Notice& notice) override;
  std::optional<std::vector<bool>> ChooseFromList(const CheckListChoice& choice) override;
  void TellFailedTransaction(std::FILE* output) override;
  void OpenStatus(const Status& status) override;
  void CloseStatus() override;
  void CloseFailedStatus() override;
  std::unique_ptr<rpmProgress> PackageProgress(const std::string& title,
                                               std::uint64_t totalSize) override;
  std::unique_ptr<rpmProgress> PackageStatus(const std::string& title) override;
  std::unique_ptr<PercentProgress> OpenPercent(const std::string& title,
                                               const std::string& text) override;

 private:
  UnattendedOperator unattended_;
};

}  // namespace Setup
