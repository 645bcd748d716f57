// A terminal for tests of the text screen: a command run in a detached tmux session of a
// given size on a server of its own (socket in a temporary directory), with LANG=C.UTF-8 so
// that borders draw as lines. Tests poll the screen for the texts they expect instead of
// sleeping, send keys, and read the command's exit status once it has ended.
//
//   test_support::TmuxScreen screen(program + " percent");
//   ASSERT_TRUE(screen.WaitFor("30%")) << screen.Capture();
//   screen.SendKeys({"Enter"});
//   EXPECT_EQ(screen.WaitExit(), 0);
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace test_support {

// Whether tmux can be started here.
bool HasTmux();

class TmuxScreen {
 public:
  // Starts the shell command line in a cols x rows session.
  explicit TmuxScreen(const std::string& command, int cols = 80, int rows = 24);
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // The screen's text, one line per row ("" once the session has ended).
  std::string Capture() const;
  // Polls the screen until it holds `text`; false when the time runs out first.
  bool WaitFor(const std::string& text, int timeoutMs = 15000) const;
  // Polls the screen until it no longer holds `text` (a window has gone).
  bool WaitForGone(const std::string& text, int timeoutMs = 15000) const;
  // Keys as tmux send-keys names them ("Enter", "F12", "Tab", "Down", "x").
  void SendKeys(const std::vector<std::string>& keys) const;
  // Gives the terminal another size, as a user resizing its window does.
  void Resize(int cols, int rows) const;
  // The command's exit status once it has ended; -1 when it still runs after the time.
  int WaitExit(int timeoutMs = 15000) const;

 private:
  std::string Tmux(const std::vector<std::string>& args, int* status = nullptr) const;

  TempDir dir_;
  std::string socket_;
  std::string statusFile_;
};

}  // namespace test_support
