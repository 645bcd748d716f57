/*
 * Turns C++ exceptions into the error records that the C interface hands out. RunAndCatch picks
 * the record by the type of the exception; an OskErrorException goes through ErrorFromException,
 * which copies its texts and details so that the record outlives it.
 */
#include "agentcore/error/error_record.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_log.h"

namespace Osk {
namespace {

char* CopyIfNotEmpty(const std::string& text) {
  if (text.empty()) return nullptr;
  char* copy = strdup(text.c_str());
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

osk_error_details_t* MakeDetails(const DetailMap& map) {
  auto details = std::make_unique<osk_error_details>();
  // The entries take their pointers from this copy, not from the argument, which dies with the
  // exception.
  details->map = map;
  details->entries.reserve(details->map.size());
  for (const auto& [key, value] : details->map) {
    details->entries.push_back({key.c_str(), value.c_str()});
  }
  return details.release();
}

}  // namespace

OwnedError ErrorFromException(const OskErrorException& exception) {
  // Value-initialised, so fields not set below stay null or zero; the owner frees the record if a
  // copy throws.
  OwnedError record(new osk_error_t{});
  record->code = exception.Code();
  record->http_status = exception.HttpStatus();
  // With status 404, for example, the code goes from 16 to 14 here.
  if (exception.Domain() == "AGENT_CORE" && exception.Reason() == "AGENT_NOT_REGISTERED") {
    record->code = Code::kNotRegistered;
  }
  record->message = CopyIfNotEmpty(exception.Message());
  record->domain = CopyIfNotEmpty(exception.Domain());
  record->reason = CopyIfNotEmpty(exception.Reason());
  record->debug = CopyIfNotEmpty(exception.DebugMessage());
  if (!exception.Details().empty()) record->details = MakeDetails(exception.Details());
  return record;
}

osk_error_t* RunAndCatch(const std::function<void()>& action) {
  // The std::exception handler has to come last, since it would also catch the three types before
  // it.
  try {
    action();
    return nullptr;
  } catch (const OskErrorException& e) {
    OskLog(kLogError, "osk error: ", e.what());
    return ErrorFromException(e).release();
  } catch (const std::bad_alloc& e) {
    OskLog(kLogError, "allocation has failed: ", e.what());
    return osk_error_new(Code::kNoMemory);
  } catch (const std::invalid_argument& e) {
    LogException(e);
    return osk_error_new_with_message(Code::kInvalidArgument, e.what());
  } catch (const std::exception& e) {
    LogException(e);
    return osk_error_new_with_message(Code::kInternalError, e.what());
  }
}

}  // namespace Osk
