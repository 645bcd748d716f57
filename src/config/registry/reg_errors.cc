/*
 * Turns registry error codes into error values by looking up each code's message id in one table,
 * fetching its text from the message catalogue and joining it with the raising site.
 */
#include "config/registry/reg_errors.h"

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"

namespace {

struct CodeText {
  std::uint32_t code;
  MessageId message;
};

// A code added to RegError needs a row here, or its lookup yields null. Row order is free, since
// the search compares codes one by one; of duplicate rows the first wins.
constexpr CodeText kTexts[] = {
    {RegError::kCreateSubkeyFailed, MSG_REG_CREATE_SUBKEY_FAILED},
    {RegError::kNotSupported, MSG_REG_NOT_SUPPORTED},
    {RegError::kBadDirectoryInitializer, MSG_REG_BAD_DIRECTORY_INITIALIZER},
    {RegError::kReadValueFailed, MSG_REG_READ_VALUE_FAILED},
    {RegError::kInvalidValueType, MSG_REG_INVALID_VALUE_TYPE},
    {RegError::kDeletedItem, MSG_REG_DELETED_ITEM},
    {RegError::kDeletedIterator, MSG_REG_DELETED_ITERATOR},
    {RegError::kCreateDirectoryFailed, MSG_REG_CREATE_DIRECTORY_FAILED},
    {RegError::kRemoveTagFailed, MSG_REG_REMOVE_TAG_FAILED},
    {RegError::kInvalidSubkeyPath, MSG_REG_INVALID_SUBKEY_PATH},
    {RegError::kSubkeyNotFound, MSG_REG_SUBKEY_NOT_FOUND},
    {RegError::kValueNotFound, MSG_REG_VALUE_NOT_FOUND},
    {RegError::kValueTypeMismatch, MSG_REG_VALUE_TYPE_MISMATCH},
};

}  // namespace

const char16_t* RegistryErrorText(std::uint32_t code) {
  for (const CodeText& row : kTexts) {
    if (row.code == code) return GetMessageStringW(row.message);
  }
  return nullptr;
}

Common::Error MakeRegistryError(std::uint32_t code, const Common::ErrorSite& site) {
  const char16_t* text = RegistryErrorText(code);
  // A code without a row, such as 0xBE0067, still makes an error with its code and site, just
  // without a text.
  if (text == nullptr) return Common::Error(code, site);
  return Common::Error(code, text, site);
}

Common::Error MakeRegistryError(std::uint32_t code, const Common::ErrorSite& site,
                                const char* param, const Common::String& value) {
  // The value goes beside the text as a parameter named by `param`; it is not merged into the text
  // here.
  return Common::Error(code, RegistryErrorText(code), {Common::ErrorParam::Wide(param, value)},
                       site);
}
