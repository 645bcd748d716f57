// The operator of an unattended run: every question takes the answer the question names
// for a run without a screen and prints its notice, notices and status windows become
// plain lines, and there is no check list to choose from. It is also the operator of a
// run before the text screen is open.
//
//   Setup::UnattendedOperator unattended;
//   unattended.Tell({title, "Harbor Protection Agent has been removed.", "OK"});  // a line
#pragma once

#include "run/operator/operator.h"

namespace Setup {

class UnattendedOperator final : public Operator {
 public:
  bool Interactive() const override { return false; }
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
};

}  // namespace Setup
