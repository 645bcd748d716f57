/*
 * Builds error records that answer from a script chosen by the test. ScriptedError fills in the
 * fixed part of a record with a table of functions, and NewBlock places it in a block beside a
 * private copy of the script. Later questions about names, parameters or text go through that
 * table, which casts the record back to its block and reads the script.
 */
#include "config/por/scripted_error.h"

#include <cstring>
#include <new>

#include "core/error/error_record.h"

namespace por_test {
namespace {

// The record must stay the first member: the functions below turn a record pointer into a block
// pointer by a plain cast.
struct Block {
  Common::ErrorRecord record;
  ScriptedRecord* script;
};

const ScriptedRecord& Script(const Common::ErrorRecord* record) {
  return *reinterpret_cast<const Block*>(record)->script;
}

// Returns the first parameter of the name, so a duplicate is never reached.
const ScriptedParam* Find(const Common::ErrorRecord* record, const char* name) {
  for (const ScriptedParam& param : Script(record).params) {
    if (param.name == name) return &param;
  }
  return nullptr;
}

// The script is a separate allocation whose pointer lives in the block, so it has to be deleted
// before the block is freed.
void Destroy(Common::ErrorRecord* record) {
  delete reinterpret_cast<Block*>(record)->script;
  Common::FreeRecordBlock(record);
}

// Declared early because Clone needs it.
Common::ErrorRecord* NewBlock(const Common::ErrorRecord& fixed, const ScriptedRecord& script);

Common::ErrorRecord* Clone(const Common::ErrorRecord* record) {
  return NewBlock(*record, Script(record));
}

void Text(const Common::ErrorRecord* record, Common::String& out) { out = Script(record).message; }

// A missing parameter and one whose number was not set both answer 0.
std::int64_t FindNumber(const Common::ErrorRecord* record, const char* name) {
  const ScriptedParam* param = Find(record, name);
  return param != nullptr ? param->number : 0;
}

const char* FindNarrow(const Common::ErrorRecord* record, const char* name) {
  const ScriptedParam* param = Find(record, name);
  // An empty text gives a pointer to "" and not null, so it still counts as present.
  return param != nullptr && param->narrow ? param->narrow->c_str() : nullptr;
}

const char16_t* FindWide(const Common::ErrorRecord* record, const char* name) {
  const ScriptedParam* param = Find(record, name);
  return param != nullptr && param->wide ? param->wide->c_str() : nullptr;
}

const char* Names(const Common::ErrorRecord* record) {
  const ScriptedRecord& script = Script(record);
  return script.names ? script.names->c_str() : nullptr;
}

const Common::ErrorRecordOps kScriptedOps = {Destroy,    Clone,    Text, FindNumber,
                                             FindNarrow, FindWide, Names};

Common::ErrorRecord* NewBlock(const Common::ErrorRecord& fixed, const ScriptedRecord& script) {
  auto* block = static_cast<Block*>(Common::AllocateRecordBlock(sizeof(Block)));
  if (block == nullptr) throw std::bad_alloc();
  // Copies the fixed part, then resets what must not be shared: the new record starts with one
  // reference, no link to a next record and its own size.
  std::memcpy(&block->record, &fixed, sizeof fixed);
  block->record.refcount = 1;
  block->record.next = nullptr;
  block->record.size = sizeof(Block);
  // Each block owns its copy, so destroying a clone leaves the original's script alone.
  block->script = new ScriptedRecord(script);
  return &block->record;
}

}  // namespace

Common::Error ScriptedError(const ScriptedRecord& record, const Common::Error& reason) {
  Common::ErrorRecord fixed;
  Common::InitRecord(&fixed, record.code, &kScriptedOps,
                     Common::ErrorSite{record.line_tag, "por/test/scripted", "Scripted", 1});
  // Adopt takes over the single reference NewBlock set.
  Common::Error error = Common::Error::Adopt(NewBlock(fixed, record));
  // Success has no head record, so there is nothing to attach.
  if (reason.Head() != nullptr) error.SetReason(reason);
  return error;
}

}  // namespace por_test
