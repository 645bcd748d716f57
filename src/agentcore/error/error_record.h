// Error records of the plain-function interface made from exceptions: every exported
// osk_ function runs its work under RunAndCatch, which returns null when it succeeds and
// otherwise a new osk_error_t (logged once at error level) that the caller frees.
//
//   return Osk::RunAndCatch([&] { Osk::CopyStringOut(home, buffer, size, needed); });
//   Osk::OwnedError error(Osk::RunAndCatch(action));   // freed when it goes
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agentcore/capi/osk.h"
#include "agentcore/error/osk_exception.h"

// The details of a record: the map owns the texts the entries point to, so an entry's
// address and texts stay valid for the life of the record.
struct osk_error_details {
  std::map<std::string, std::string> map;
  std::vector<osk_error_detail_t> entries;
};

namespace Osk {

struct ErrorRecordFree {
  void operator()(osk_error_t* error) const { osk_error_free(error); }
};
using OwnedError = std::unique_ptr<osk_error_t, ErrorRecordFree>;

// A record with the exception's code and status (14 for the domain "AGENT_CORE" with the
// reason "AGENT_NOT_REGISTERED"), its non-empty texts and its details; URL and
// retry-after stay behind.
OwnedError ErrorFromException(const OskErrorException& exception);

// Runs the action. OskErrorException gives its record, std::bad_alloc code 2,
// std::invalid_argument code 6 and any other std::exception code 7 with its text; each is
// logged. Other exceptions pass.
osk_error_t* RunAndCatch(const std::function<void()>& action);

}  // namespace Osk
