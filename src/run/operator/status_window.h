// A status window of the run's operator that is up while the object lives: it closes on
// every way out, as a failed step's window (unattended, without "Done") once Failed was
// called or when an error leaves its scope.
//
//   Setup::StatusWindow window({50, 5, "", startingText});
//   if (!StartAll()) window.Failed();
#pragma once

#include <exception>

#include "run/operator/operator.h"

namespace Setup {

class StatusWindow {
 public:
  explicit StatusWindow(const Status& status) : errors_(std::uncaught_exceptions()) {
    CurrentOperator().OpenStatus(status);
  }
  ~StatusWindow() {
    if (failed_ || std::uncaught_exceptions() > errors_) {
      CurrentOperator().CloseFailedStatus();
    } else {
      CurrentOperator().CloseStatus();
    }
  }
  StatusWindow(const StatusWindow&) = delete;
  StatusWindow& operator=(const StatusWindow&) = delete;

  void Failed() { failed_ = true; }

 private:
  int errors_;
  bool failed_ = false;
};

}  // namespace Setup
