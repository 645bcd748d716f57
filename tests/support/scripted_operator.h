// The scripted operator: while it exists it is the run's operator, so code that asks, tells
// or shows progress is tested without a screen. Each question gets the button scripted for
// its text (else its default, the focused button, as a person pressing Enter would, or its
// unattended answer when the operator plays an unattended run), a form the entry texts
// scripted for it (else those it starts with), and a question that watches a descriptor can
// be told to wait until it is readable; every question, notice, list, status window,
// package and percentage is recorded in order.
//
//   test_support::ScriptedOperator op;
//   op.Answer(missingText, "Skip");
//   EXPECT_FALSE(AskAptConsent(nullptr));
//   EXPECT_EQ(op.Events(), (std::vector<std::string>{"ask " + missingText, "answer Skip"}));
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/log/trace_log.h"
#include "run/operator/operator.h"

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
  // The same for questions whose text contains `fragment` (tried after the exact texts, in
  // the order the fragments were first given).
  void AnswerContaining(const std::string& fragment, const std::string& button,
                        std::optional<bool> checked = std::nullopt);
  // Forms whose text contains `fragment` end with `button` and these entry texts.
  void AnswerEntriesContaining(const std::string& fragment, std::vector<std::string> entries,
                               const std::string& button);
  // The button of a reply that makes a question wait until its watched descriptor is
  // readable; it then ends woken ("answer woken").
  static constexpr const char* kWake = "<wake>";
  // Every check list ends with these marks (none: "Cancel"); unscripted, with its first marks.
  void ChooseMarks(std::optional<std::vector<bool>> marks);
  // A person at the screen (the default), or an unattended run: Interactive() is false and
  // questions take their unattended answers.
  void SetInteractive(bool interactive);
  // The columns of the screen it plays, to which display texts are fitted (0, the default:
  // they stay whole).
  void SetTextColumns(int columns);

  std::vector<Setup::Question> Questions() const;
  std::vector<Setup::Notice> Notices() const;
  std::vector<Setup::CheckListChoice> Lists() const;
  // What the percent windows were set to, in order.
  std::vector<int> Percentages() const;
  // One line a call, in order: "ask <text>" and "answer <button>" (or "answer woken"),
  // "tell <text>",
  // "list <title>", "status <text>" and "done" (or "failed"), "transaction <output>",
  // "progress <title>",
  // "package <name>", "percent <text>".
  std::vector<std::string> Events() const;

  bool Interactive() const override;
  int TextColumns() const override;
  Setup::Answer Ask(const Setup::Question& question) override;
  void Tell(const Setup::Notice& notice) override;
  std::optional<std::vector<bool>> ChooseFromList(const Setup::CheckListChoice& choice) override;
  void TellFailedTransaction(std::FILE* output) override;
  void OpenStatus(const Setup::Status& status) override;
  void CloseStatus() override;
  void CloseFailedStatus() override;
  std::unique_ptr<rpmProgress> PackageProgress(const std::string& title,
                                               std::uint64_t totalSize) override;
  std::unique_ptr<rpmProgress> PackageStatus(const std::string& title) override;
  std::unique_ptr<Setup::PercentProgress> OpenPercent(const std::string& title,
                                                      const std::string& text) override;

 private:
  friend class ScriptedProgress;
  friend class ScriptedPercent;
  struct Reply {
    std::string button;
    std::optional<bool> checked;
    std::optional<std::vector<std::string>> entries;
  };
  struct Rule {
    std::function<bool(const std::string&)> matches;
    std::vector<Reply> replies;
    std::size_t used = 0;
  };
  void Record(std::string event);
  std::optional<Reply> Scripted(const std::string& text);
  void AddPattern(const std::string& fragment, Reply reply);
  void ApplyReply(const Setup::Question& question, const Reply& reply, Setup::Answer& answer);

  mutable std::mutex mutex_;
  std::vector<Rule> exact_;
  std::vector<std::string> exactTexts_;
  std::vector<std::string> patternFragments_;
  std::vector<Rule> patterns_;
  std::optional<std::optional<std::vector<bool>>> marks_;
  bool interactive_ = true;
  int columns_ = 0;
  std::vector<Setup::Question> questions_;
  std::vector<Setup::Notice> notices_;
  std::vector<Setup::CheckListChoice> lists_;
  std::vector<std::string> events_;
  std::vector<int> percentages_;
  Setup::Operator* previous_;
};

// Records what a percent window is set to with the operator.
class ScriptedPercent final : public Setup::PercentProgress {
 public:
  explicit ScriptedPercent(ScriptedOperator& op) : op_(op) {}
  void Set(int percentage) override {
    std::lock_guard<std::mutex> hold(op_.mutex_);
    op_.percentages_.push_back(percentage);
  }

 private:
  ScriptedOperator& op_;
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
    exact_[i].replies.push_back({button, checked, std::nullopt});
    return;
  }
  exactTexts_.push_back(text);
  exact_.push_back({[text](const std::string& asked) { return asked == text; },
                    {{button, checked, std::nullopt}},
                    0});
}

inline void ScriptedOperator::AnswerContaining(const std::string& fragment,
                                               const std::string& button,
                                               std::optional<bool> checked) {
  AddPattern(fragment, {button, checked, std::nullopt});
}

inline void ScriptedOperator::AnswerEntriesContaining(const std::string& fragment,
                                                      std::vector<std::string> entries,
                                                      const std::string& button) {
  AddPattern(fragment, {button, std::nullopt, std::move(entries)});
}

inline void ScriptedOperator::AddPattern(const std::string& fragment, Reply reply) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (std::size_t i = 0; i < patternFragments_.size(); ++i) {
    if (patternFragments_[i] != fragment) continue;
    patterns_[i].replies.push_back(std::move(reply));
    return;
  }
  patternFragments_.push_back(fragment);
  patterns_.push_back(
      {[fragment](const std::string& asked) { return asked.find(fragment) != std::string::npos; },
       {std::move(reply)},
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

inline void ScriptedOperator::SetTextColumns(int columns) {
  std::lock_guard<std::mutex> hold(mutex_);
  columns_ = columns;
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

inline std::vector<int> ScriptedOperator::Percentages() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return percentages_;
}

inline std::vector<std::string> ScriptedOperator::Events() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return events_;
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

inline int ScriptedOperator::TextColumns() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return columns_;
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
  for (const Setup::Entry& entry : question.entries) answer.entries.push_back(entry.text);
  if (const std::optional<Reply> reply = Interactive() ? Scripted(question.text) : std::nullopt) {
    if (reply->button == kWake) {
      pollfd watched{question.wakeFd, POLLIN, 0};
      EXPECT_EQ(poll(&watched, 1, 60000), 1) << "no wake for the question: " << question.text;
      answer.woken = true;
      Record("answer woken");
      return answer;
    }
    ApplyReply(question, *reply, answer);
  }
  const bool known = answer.button < question.buttons.size();
  Record("answer " + (known ? question.buttons[answer.button] : std::to_string(answer.button)));
  return answer;
}

inline void ScriptedOperator::ApplyReply(const Setup::Question& question, const Reply& reply,
                                         Setup::Answer& answer) {
  const auto found = std::find(question.buttons.begin(), question.buttons.end(), reply.button);
  if (found == question.buttons.end()) {
    ADD_FAILURE() << "no button \"" << reply.button << "\" in the question: " << question.text;
  } else {
    answer.button = static_cast<std::size_t>(found - question.buttons.begin());
  }
  if (reply.checked) answer.checked = *reply.checked;
  if (reply.entries) answer.entries = *reply.entries;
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

inline void ScriptedOperator::CloseFailedStatus() { Record("failed"); }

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
  return std::make_unique<ScriptedPercent>(*this);
}

}  // namespace test_support
