// Common::Replaceable: the one slot of a seam that tests (or a later binding) replace: it
// holds the built-in implementation and, when one was installed, another one, and hands
// out the current one without a lock.
//
//   UnboundWriter g_unbound;
//   Common::Replaceable<OstrelProxyWriter> g_writer(g_unbound);
//   OstrelProxyWriter& OstrelProxyWriter::Current() { return g_writer.Current(); }
#pragma once

#include <atomic>

namespace Common {

template <typename Interface>
class Replaceable {
 public:
  explicit constexpr Replaceable(Interface& builtIn) : builtIn_(builtIn) {}
  Replaceable(const Replaceable&) = delete;
  Replaceable& operator=(const Replaceable&) = delete;

  // The installed implementation, else the built-in one.
  Interface& Current() const {
    Interface* installed = installed_.load();
    return installed != nullptr ? *installed : builtIn_;
  }
  // Makes `next` current (null: the built-in one again); returns the one installed before.
  Interface* Install(Interface* next) { return installed_.exchange(next); }

 private:
  Interface& builtIn_;
  std::atomic<Interface*> installed_{nullptr};
};

}  // namespace Common
