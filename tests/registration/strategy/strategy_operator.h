// The operator of the registration tests while it exists: questions end with the button
// scripted for their text (else their focused one), forms get the entry texts scripted
// for them, a question that watches a descriptor can be told to wait until it is
// readable, and every question, notice and progress value is recorded in order.
//
//   StrategyOperator op;
//   op.AnswerEntries("Enter the backup account", {"user", "wrong"}, "Next >");
//   helper.Prepare();
//   EXPECT_EQ(op.Notices().size(), 1u);
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "setup_base/operator/operator.h"

namespace strategy_test {

// The button label that makes a question with a watched descriptor wait for it.
inline constexpr const char* kWaitForWake = "<wake>";

class StrategyOperator final : public Setup::Operator {
 public:
  StrategyOperator() : previous_(Setup::UseOperator(this)) {}
  ~StrategyOperator() override { Setup::UseOperator(previous_); }
  StrategyOperator(const StrategyOperator&) = delete;
  StrategyOperator& operator=(const StrategyOperator&) = delete;

  // Questions whose text holds `fragment` end with `button` (kWaitForWake: when their
  // descriptor is readable) and leave their entries as `entries` (else as they were).
  // Replies for one fragment are used in order, the last one again afterwards.
  void Answer(const std::string& fragment, const std::string& button) {
    AnswerEntries(fragment, std::nullopt, button);
  }
  void AnswerEntries(const std::string& fragment, std::optional<std::vector<std::string>> entries,
                     const std::string& button) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (Rule& rule : rules_) {
      if (rule.fragment != fragment) continue;
      rule.replies.push_back({button, std::move(entries)});
      return;
    }
    rules_.push_back({fragment, {{button, std::move(entries)}}, 0});
  }
  void SetInteractive(bool interactive) { interactive_ = interactive; }

  std::vector<Setup::Question> Questions() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return questions_;
  }
  std::vector<Setup::Notice> Notices() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return notices_;
  }
  // "ask <text>", "answer <button>" (or "answer woken"), "tell <text>", "percent <text>",
  // "set <percentage>".
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }

  bool Interactive() const override { return interactive_; }

  Setup::Answer Ask(const Setup::Question& question) override {
    Record("ask " + question.text, &question, nullptr);
    Setup::Answer answer;
    answer.button = interactive_ ? question.focus : Setup::UnattendedAnswer(question);
    for (const Setup::Entry& entry : question.entries) answer.entries.push_back(entry.text);
    const std::optional<Reply> reply = interactive_ ? Scripted(question.text) : std::nullopt;
    if (reply && reply->button == kWaitForWake) {
      pollfd watched{question.wakeFd, POLLIN, 0};
      EXPECT_EQ(poll(&watched, 1, 60000), 1) << "no wake for: " << question.text;
      answer.woken = true;
      Record("answer woken", nullptr, nullptr);
      return answer;
    }
    if (reply) {
      const auto found = std::find(question.buttons.begin(), question.buttons.end(), reply->button);
      if (found == question.buttons.end()) {
        ADD_FAILURE() << "no button \"" << reply->button << "\" in: " << question.text;
      } else {
        answer.button = static_cast<std::size_t>(found - question.buttons.begin());
      }
      if (reply->entries) answer.entries = *reply->entries;
    }
    const bool known = answer.button < question.buttons.size();
    Record("answer " + (known ? question.buttons[answer.button] : std::to_string(answer.button)),
           nullptr, nullptr);
    return answer;
  }
  void Tell(const Setup::Notice& notice) override {
    Record("tell " + notice.text, nullptr, &notice);
  }
  std::optional<std::vector<bool>> ChooseFromList(const Setup::CheckListChoice&) override {
    return std::nullopt;
  }
  void TellFailedTransaction(std::FILE*) override {}
  void OpenStatus(const Setup::Status& status) override {
    Record("status " + status.text, nullptr, nullptr);
  }
  void CloseStatus() override { Record("done", nullptr, nullptr); }
  std::unique_ptr<rpmProgress> PackageProgress(const std::string&, std::uint64_t) override {
    return nullptr;
  }
  std::unique_ptr<rpmProgress> PackageStatus(const std::string&) override { return nullptr; }
  std::unique_ptr<Setup::PercentProgress> OpenPercent(const std::string&,
                                                      const std::string& text) override {
    Record("percent " + text, nullptr, nullptr);
    return std::make_unique<Bar>(*this);
  }

 private:
  struct Reply {
    std::string button;
    std::optional<std::vector<std::string>> entries;
  };
  struct Rule {
    std::string fragment;
    std::vector<Reply> replies;
    std::size_t used = 0;
  };
  class Bar final : public Setup::PercentProgress {
   public:
    explicit Bar(StrategyOperator& op) : op_(op) {}
    void Set(int percentage) override {
      op_.Record("set " + std::to_string(percentage), nullptr, nullptr);
    }

   private:
    StrategyOperator& op_;
  };

  void Record(std::string event, const Setup::Question* question, const Setup::Notice* notice) {
    std::lock_guard<std::mutex> hold(mutex_);
    events_.push_back(std::move(event));
    if (question != nullptr) questions_.push_back(*question);
    if (notice != nullptr) notices_.push_back(*notice);
  }
  std::optional<Reply> Scripted(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (Rule& rule : rules_) {
      if (text.find(rule.fragment) == std::string::npos) continue;
      const Reply reply = rule.replies[std::min(rule.used, rule.replies.size() - 1)];
      ++rule.used;
      return reply;
    }
    return std::nullopt;
  }

  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  bool interactive_ = true;
  std::vector<Setup::Question> questions_;
  std::vector<Setup::Notice> notices_;
  std::vector<std::string> events_;
  Setup::Operator* previous_;
};

}  // namespace strategy_test
