// The operator of the kernel-module tests: while it exists it is the run's operator. Each
// question ends with the button scripted for a fragment of its text (else its default, or
// its unattended answer when the operator plays an unattended run); every call is recorded
// in order, and so is every percentage a progress window is set to.
//
//   KmodTest::ScriptedOperator op;
//   op.AnswerContaining("weak-modules script", "Skip");
//   EXPECT_EQ(op.Events(), (std::vector<std::string>{"ask ...", "answer Skip"}));
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "setup_base/operator/operator.h"

namespace KmodTest {

class ScriptedOperator final : public Setup::Operator {
 public:
  ScriptedOperator() : previous_(Setup::UseOperator(this)) {}
  ~ScriptedOperator() override { Setup::UseOperator(previous_); }
  ScriptedOperator(const ScriptedOperator&) = delete;
  ScriptedOperator& operator=(const ScriptedOperator&) = delete;

  void AnswerContaining(const std::string& fragment, const std::string& button) {
    answers_.emplace_back(fragment, button);
  }
  void SetInteractive(bool interactive) { interactive_ = interactive; }

  const std::vector<Setup::Question>& Questions() const { return questions_; }
  const std::vector<Setup::Notice>& Notices() const { return notices_; }
  // "ask <text>", "answer <button>", "tell <text>", "status <text>", "done",
  // "percent <text>".
  const std::vector<std::string>& Events() const { return events_; }
  // Every percentage progress windows were set to, in order.
  const std::vector<int>& Percentages() const { return percentages_; }

  bool Interactive() const override { return interactive_; }
  Setup::Answer Ask(const Setup::Question& question) override {
    questions_.push_back(question);
    events_.push_back("ask " + question.text);
    Setup::Answer answer;
    answer.button = interactive_ ? question.focus : Setup::UnattendedAnswer(question);
    for (const auto& [fragment, button] : answers_) {
      if (!interactive_ || question.text.find(fragment) == std::string::npos) continue;
      const auto found = std::find(question.buttons.begin(), question.buttons.end(), button);
      if (found == question.buttons.end()) ADD_FAILURE() << "no button " << button;
      answer.button = static_cast<std::size_t>(found - question.buttons.begin());
      break;
    }
    events_.push_back("answer " + (answer.button < question.buttons.size()
                                       ? question.buttons[answer.button]
                                       : std::to_string(answer.button)));
    return answer;
  }
  void Tell(const Setup::Notice& notice) override {
    notices_.push_back(notice);
    events_.push_back("tell " + notice.text);
  }
  std::optional<std::vector<bool>> ChooseFromList(const Setup::CheckListChoice&) override {
    return std::nullopt;
  }
  void TellFailedTransaction(std::FILE*) override {}
  void OpenStatus(const Setup::Status& status) override {
    events_.push_back("status " + status.text);
  }
  void CloseStatus() override { events_.push_back("done"); }
  std::unique_ptr<rpmProgress> PackageProgress(const std::string&, std::uint64_t) override {
    return nullptr;
  }
  std::unique_ptr<rpmProgress> PackageStatus(const std::string&) override { return nullptr; }
  std::unique_ptr<Setup::PercentProgress> OpenPercent(const std::string&,
                                                      const std::string& text) override {
    events_.push_back("percent " + text);
    return std::make_unique<Bar>(percentages_);
  }

 private:
  class Bar final : public Setup::PercentProgress {
   public:
    explicit Bar(std::vector<int>& record) : record_(record) {}
    void Set(int percentage) override { record_.push_back(percentage); }

   private:
    std::vector<int>& record_;
  };

  std::vector<std::pair<std::string, std::string>> answers_;
  bool interactive_ = true;
  std::vector<Setup::Question> questions_;
  std::vector<Setup::Notice> notices_;
  std::vector<std::string> events_;
  std::vector<int> percentages_;
  Setup::Operator* previous_;
};

}  // namespace KmodTest
