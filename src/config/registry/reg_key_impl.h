// The handle classes over the engine's nodes: a key or value handle holds one shared
// reference to its node, an iterator handle one ChildIterator.
#pragma once

#include <memory>

#include "config/registry/reg_node.h"
#include "config/registry/registry.h"

namespace Common::Registry {

class RegKeyImpl final : public Common::RegKey {
 public:
  explicit RegKeyImpl(NodePtr node);

  Common::Error GetName(Common::String& name) override;
  ValueIterator* GetValueIterator() override;
  KeyIterator* GetKeyIterator() override;
  Common::Error CreateValue(const char16_t* name, std::unique_ptr<RegValue>& value) override;
  Common::Error OpenValue(const char16_t* name, std::unique_ptr<RegValue>& value) override;
  Common::Error DeleteValue(const char16_t* name) override;
  Common::Error CreateSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) override;
  Common::Error OpenSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) override;
  Common::Error DeleteSubkey(const char16_t* path) override;

  const NodePtr& GetNodePtr() const { return node_; }

 private:
  NodePtr node_;
};

class RegValueImpl final : public Common::RegValue {
 public:
  explicit RegValueImpl(NodePtr node);

  Common::Error GetValue(RegValueData& data) override;
  Common::Error SetValue(const RegValueData& data) override;
  Common::Error GetName(Common::String& name) override;

 private:
  NodePtr node_;
};

}  // namespace Common::Registry
