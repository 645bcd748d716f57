// The scripted operator: while it exists it is the run's operator, so code that asks, tells
// or shows progress is tested without a screen. Each question gets the button scripted for
// its text (else its default, the focused button, as a person pressing Enter would, or its
// unattended answer when the operator plays an unattended run); every question, notice,
// list, status window and package is recorded in order, and so is every percentage a
// percent window is set to.
//
//   test_support::ScriptedOperator op;
//   op.Answer(missingText, "Skip");
//   EXPECT_FALSE(AskAptConsent(nullptr));
//   EXPECT_EQ(op.Events(), (std::vector<std::string>{"ask " + missingText, "answer Skip"}));
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "setup_base/log/trace_log.h"
#include "setup_base/operator/operator.h"

namespace test_support {

class ScriptedOperator final : public Setup::Operator {
 public:
  ScriptedOperator();
  ~ScriptedOperator() override;
  ScriptedOperator(const ScriptedOperator&) = delete;
  ScriptedOperator& operator=(const ScriptedOperator&) = delete;

  // Questions whose text is `text` end with the button labelled `button` and leave their
  // check box as `checked` (else as it was). Answers given for one text are used in order,
  // the last one again for every later question.
  void Answer(const std::string& text, const std::string& button,
              std::optional<bool> checked = std::nullopt);
  // The same for questions whose text contains `fragment` (tried after the exact texts).
  void AnswerContaining(const std::string& fragment, const std::string& button,
                        std::optional<bool> checked = std::nullopt);
  // Every check list ends with these marks (none: "Cancel"); unscripted, with its first marks.
  void ChooseMarks(std::optional<std::vector<bool>> marks);
  // A person at the screen (the default), or an unattended run: Interactive() is false and
  // questions take their unattended answers.
  void SetInteractive(bool interactive);

  std::vector<Setup::Question> Questions() const;
  std::vector<Setup::Notice> Notices() const;
  std::vector<Setup::CheckListChoice> Lists() const;
  // One line a call, in order: "ask <text>" and "answer <button>", "tell <text>",
  // "list <title>", "status <text>" and "done", "transaction <output>", "progress <title>",
  // "package <name>", "percent <text>".
  std::vector<std::string> Events() const;
  // Every percentage a percent window was set to, in order.
  std::vector<int> Percentages() const;

  bool Interactive() const override;
  Setup::Answer Ask(const Setup::Question& question) override;
  void Tell(const Setup::Notice& notice) override;
  std::optional<std::vector<bool>> ChooseFromList(const Setup::CheckListChoice& choice) override;
  void TellFailedTransaction(std::FILE* output) override;
  void OpenStatus(const Setup::Status& status) override;
  void CloseStatus() override;
  std::unique_ptr<rpmProgress> PackageProgress(const std::string& title,
                                               std::uint64_t totalSize) override;
  std::unique_ptr<rpmProgress> PackageStatus(const std::string& title) override;
  std::unique_ptr<Setup::PercentProgress> OpenPercent(const std::string& title,
                                                      const std::string& text) override;

 private:
  friend class ScriptedProgress;
  friend class ScriptedBar;
  struct Reply {
    std::string button;
    std::optional<bool> checked;
  };
  struct Rule {
    std::function<bool(const std::string&)> matches;
    std::vector<Reply> replies;
    std::size_t used = 0;
  };
  void Record(std::string event);
  std::optional<Reply> Scripted(const std::string& text);

  mutable std::mutex mutex_;
  std::vector<Rule> exact_;
  std::vector<std::string> exactTexts_;
  std::vector<Rule> patterns_;
  std::optional<std::optional<std::vector<bool>>> marks_;
  bool interactive_ = true;
  std::vector<Setup::Question> questions_;
  std::vector<Setup::Notice> notices_;
  std::vector<Setup::CheckListChoice> lists_;
  std::vector<std::string> events_;
  std::vector<int> percentages_;
  Setup::Operator* previous_;
};

// Records each package it is told of with the operator.
class ScriptedProgress final : public rpmProgress {
 public:
  explicit ScriptedProgress(ScriptedOperator& op) : op_(op) {}
  void StartItem(std::uint64_t, const char* name, const char*) override {
    op_.Record(std::string("package ") + (name != nullptr ? name : ""));
  }
  void Update(std::uint64_t, std::uint64_t) override {}

 private:
  ScriptedOperator& op_;
};

// Records each percentage it is set to with the operator.
class ScriptedBar final : public Setup::PercentProgress {
 public:
  explicit ScriptedBar(ScriptedOperator& op) : op_(op) {}
  void Set(int percentage) override {
    std::lock_guard<std::mutex> hold(op_.mutex_);
    op_.percentages_.push_back(percentage);
  }

 private:
  ScriptedOperator& op_;
};

namespace scripted_operator_detail {

inline bool StartsWithWarning(const char* line) { return std::strncmp(line, "warning:", 8) == 0; }

}  // namespace scripted_operator_detail

inline ScriptedOperator::ScriptedOperator() : previous_(Setup::UseOperator(this)) {}

inline ScriptedOperator::~ScriptedOperator() { Setup::UseOperator(previous_); }

inline void ScriptedOperator::Answer(const std::string& text, const std::string& button,
                                     std::optional<bool> checked) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (std::size_t i = 0; i < exactTexts_.size(); ++i) {
    if (exactTexts_[i] != text) continue;
    exact_[i].replies.push_back({button, checked});
    return;
  }
  exactTexts_.push_back(text);
  exact_.push_back(
      {[text](const std::string& asked) { return asked == text; }, {{button, checked}}, 0});
}

inline void ScriptedOperator::AnswerContaining(const std::string& fragment,
                                               const std::string& button,
                                               std::optional<bool> checked) {
  std::lock_guard<std::mutex> hold(mutex_);
  patterns_.push_back(
      {[fragment](const std::string& asked) { return asked.find(fragment) != std::string::npos; },
       {{button, checked}},
       0});
}

inline void ScriptedOperator::ChooseMarks(std::optional<std::vector<bool>> marks) {
  std::lock_guard<std::mutex> hold(mutex_);
  marks_ = std::move(marks);
}

inline void ScriptedOperator::SetInteractive(bool interactive) {
  std::lock_guard<std::mutex> hold(mutex_);
  interactive_ = interactive;
}

inline std::vector<Setup::Question> ScriptedOperator::Questions() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return questions_;
}

inline std::vector<Setup::Notice> ScriptedOperator::Notices() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return notices_;
}

inline std::vector<Setup::CheckListChoice> ScriptedOperator::Lists() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lists_;
}

inline std::vector<std::string> ScriptedOperator::Events() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return events_;
}

inline std::vector<int> ScriptedOperator::Percentages() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return percentages_;
}

inline void ScriptedOperator::Record(std::string event) {
  std::lock_guard<std::mutex> hold(mutex_);
  events_.push_back(std::move(event));
}

inline std::optional<ScriptedOperator::Reply> ScriptedOperator::Scripted(const std::string& text) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (std::vector<Rule>* rules : {&exact_, &patterns_}) {
    for (Rule& rule : *rules) {
      if (!rule.matches(text)) continue;
      const Reply reply = rule.replies[std::min(rule.used, rule.replies.size() - 1)];
      ++rule.used;
      return reply;
    }
  }
  return std::nullopt;
}

inline bool ScriptedOperator::Interactive() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return interactive_;
}

inline Setup::Answer ScriptedOperator::Ask(const Setup::Question& question) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    questions_.push_back(question);
  }
  Record("ask " + question.text);
  Setup::Answer answer;
  answer.button = Interactive() ? question.focus : Setup::UnattendedAnswer(question);
  answer.checked = question.checkBox && question.checkBox->marked;
  if (const std::optional<Reply> reply = Interactive() ? Scripted(question.text) : std::nullopt) {
    const auto found = std::find(question.buttons.begin(), question.buttons.end(), reply->button);
    if (found == question.buttons.end()) {
      ADD_FAILURE() << "no button \"" << reply->button << "\" in the question: " << question.text;
    } else {
      answer.button = static_cast<std::size_t>(found - question.buttons.begin());
    }
    if (reply->checked) answer.checked = *reply->checked;
  }
  const bool known = answer.button < question.buttons.size();
  Record("answer " + (known ? question.buttons[answer.button] : std::to_string(answer.button)));
  return answer;
}

inline void ScriptedOperator::Tell(const Setup::Notice& notice) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    notices_.push_back(notice);
  }
  Record("tell " + notice.text);
}

inline std::optional<std::vector<bool>> ScriptedOperator::ChooseFromList(
    const Setup::CheckListChoice& choice) {
  Record("list " + choice.title);
  std::lock_guard<std::mutex> hold(mutex_);
  lists_.push_back(choice);
  if (marks_) return *marks_;
  std::vector<bool> first;
  for (const CheckListRow& row : choice.rows) first.push_back(row.marked);
  return first;
}

inline void ScriptedOperator::TellFailedTransaction(std::FILE* output) {
  Record("transaction " + ReadFileFiltered(output, &scripted_operator_detail::StartsWithWarning));
}

inline void ScriptedOperator::OpenStatus(const Setup::Status& status) {
  Record("status " + status.text);
}

inline void ScriptedOperator::CloseStatus() { Record("done"); }

inline std::unique_ptr<rpmProgress> ScriptedOperator::PackageProgress(const std::string& title,
                                                                      std::uint64_t) {
  Record("progress " + title);
  return std::make_unique<ScriptedProgress>(*this);
}

inline std::unique_ptr<rpmProgress> ScriptedOperator::PackageStatus(const std::string& title) {
  Record("progress " + title);
  return std::make_unique<ScriptedProgress>(*this);
}

inline std::unique_ptr<Setup::PercentProgress> ScriptedOperator::OpenPercent(
    const std::string&, const std::string& text) {
  Record("percent " + text);
  return std::make_unique<ScriptedBar>(*this);
}

}  // namespace test_support
