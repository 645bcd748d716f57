/*
 * Turns the key and value calls of the registry interface into operations on shared nodes, each
 * handle holding a reference to the node it stands for. Lookups go through FindChildNode, which
 * leaves an iterator on the match; opening then takes its node with GetNode, while deleting acts
 * through the iterator itself. Creation uses TryHoldChild, which finds or makes the child in one
 * step. Type and text are reached through a PropsHolder, which keeps the node's mutex locked for
 * as long as it lives. A new handle is put in the output argument only on success.
 */
#include "config/registry/reg_key_impl.h"

#include "config/registry/reg_errors.h"
#include "config/registry/reg_names.h"
#include "core/diag/safe_assert.h"

namespace {
// The source name this file raises its errors under.
constexpr const char* kSource = kRegEngineSource;
}  // namespace

namespace Common::Registry {
namespace {

// Positions itself on children of one sort only.
template <typename Base, typename Handle, bool kValues>
class SortedIterator final : public Base {
 public:
  // Skipping at once puts a new iterator on its first match, so IsValid can be asked before the
  // first Next.
  explicit SortedIterator(std::unique_ptr<ChildIterator> it) : it_(std::move(it)) { Skip(); }

  void Next() override {
    it_->Next();
    Skip();
  }
  bool IsValid() override { return it_->IsValid(); }
  // The caller owns the returned handle. Null means the node could not be taken, for instance
  // because the walked key was deleted after IsValid had returned true.
  Handle* Get() override {
    NodePtr node;
    if (GetNode(*it_, node)) return nullptr;
    if constexpr (kValues) {
      return new RegValueImpl(std::move(node));
    } else {
      return new RegKeyImpl(std::move(node));
    }
  }

 private:
  // Leaves the iterator at the end or on an entry of the wanted sort: with kValues true and the
  // children key, key, value, it stops on the third.
  void Skip() {
    while (it_->IsValid() && it_->IsValue() != kValues) it_->Next();
  }

  std::unique_ptr<ChildIterator> it_;
};

using KeyIteratorImpl = SortedIterator<Common::RegKey::KeyIterator, Common::RegKey, false>;
using ValueIteratorImpl = SortedIterator<Common::RegKey::ValueIterator, Common::RegValue, true>;

// Raises the assertion for a null name and returns false, upon which the callers go on with an
// empty name instead of reading through null.
bool NameGiven(const char16_t* name) {
  return name != nullptr || (MV_SAFE_ASSERT_AT("name", kRegEngineSource), false);
}

}  // namespace

// The methods use node_ without a check, so a handle needs a non-null node.
RegKeyImpl::RegKeyImpl(NodePtr node) : node_(std::move(node)) {
  if (node_ == nullptr) MV_SAFE_ASSERT_AT("NodePtr", kRegEngineSource);
}

Common::Error RegKeyImpl::GetName(Common::String& name) {
  name = node_->Name();
  return Common::Error();
}

Common::RegKey::ValueIterator* RegKeyImpl::GetValueIterator() {
  std::unique_ptr<ChildIterator> it = node_->CreateChildIterator();
  return it == nullptr ? nullptr : new ValueIteratorImpl(std::move(it));
}

Common::RegKey::KeyIterator* RegKeyImpl::GetKeyIterator() {
  std::unique_ptr<ChildIterator> it = node_->CreateChildIterator();
  return it == nullptr ? nullptr : new KeyIteratorImpl(std::move(it));
}

Common::Error RegKeyImpl::CreateValue(const char16_t* name, std::unique_ptr<RegValue>& value) {
  if (!NameGiven(name)) name = u"";
  NodePtr child;
  bool existed = false;
  Common::Error e = node_->TryHoldChild(Sort::kValue, name, child, existed);
  if (e) return e;
  std::unique_ptr<PropsHolder> props = child->GetProps();
  if (props == nullptr)
    return MakeRegistryError(RegError::kReadValueFailed, MV_SITE("CreateValue"));
  // Only a new value gets the default type and empty text; one found under the same name, letter
  // case aside, keeps its content.
  if (!existed) {
    props->Props().SetAttribute(u"type", u"TString");
    props->Props().SetText(Common::String());
  }
  // Unlocks the value's node before its handle is passed out.
  props.reset();
  value = std::make_unique<RegValueImpl>(std::move(child));
  return Common::Error();
}

Common::Error RegKeyImpl::OpenValue(const char16_t* name, std::unique_ptr<RegValue>& value) {
  if (!NameGiven(name)) name = u"";
  std::unique_ptr<ChildIterator> it = FindChildNode(node_, Sort::kValue, name);
  if (it == nullptr) {
    return MakeRegistryError(RegError::kValueNotFound, MV_SITE("OpenValue"), "Value", name);
  }
  NodePtr child;
  Common::Error e = GetNode(*it, child);
  // The match can be deleted between the search and this step, so GetNode's own error is passed
  // on.
  if (e) return e;
  value = std::make_unique<RegValueImpl>(std::move(child));
  return Common::Error();
}

Common::Error RegKeyImpl::DeleteValue(const char16_t* name) {
  if (!NameGiven(name)) name = u"";
  std::unique_ptr<ChildIterator> it = FindChildNode(node_, Sort::kValue, name);
  if (it == nullptr) {
    return MakeRegistryError(RegError::kValueNotFound, MV_SITE("DeleteValue"), "Value", name);
  }
  NodePtr child;
  Common::Error e = GetNode(*it, child);
  if (e) return e;
  // The temporary holder dies at the end of this condition, which frees the child's mutex before
  // Delete invalidates the child.
  if (child->GetProps() == nullptr) {
    return MakeRegistryError(RegError::kReadValueFailed, MV_SITE("DeleteValue"), "Value", name);
  }
  return it->Delete();
}

Common::Error RegKeyImpl::CreateSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) {
  if (!NameGiven(path)) path = u"";
  NodePtr node = node_;
  Common::String rest = path;
  for (bool last = false; !last;) {
    // The last component is the one with no separator left: for a\b the first round takes a, the
    // second b.
    last = rest.find(u'\\') == Common::String::npos;
    auto [head, tail] = SplitFirstPathComponent(rest, u'\\');
    NodePtr child;
    bool existed = false;
    Common::Error e = node->TryHoldChild(Sort::kKey, head, child, existed);
    // Nothing is rolled back here: levels created in earlier rounds stay when a later one fails.
    if (e) return e;
    node = std::move(child);
    rest = std::move(tail);
  }
  key = std::make_unique<RegKeyImpl>(std::move(node));
  return Common::Error();
}

Common::Error RegKeyImpl::OpenSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) {
  if (!NameGiven(path)) path = u"";
  std::unique_ptr<ChildIterator> it = FindChildNode(node_, Sort::kKey, path);
  // A missing component at any level of the path ends here, and so does a level that could not be
  // opened on the way.
  if (it == nullptr) {
    return MakeRegistryError(RegError::kSubkeyNotFound, MV_SITE("OpenSubkey"), "Key", path);
  }
  NodePtr child;
  Common::Error e = GetNode(*it, child);
  if (e) return e;
  key = std::make_unique<RegKeyImpl>(std::move(child));
  return Common::Error();
}

Common::Error RegKeyImpl::DeleteSubkey(const char16_t* path) {
  if (!NameGiven(path)) path = u"";
  std::unique_ptr<ChildIterator> it = FindChildNode(node_, Sort::kKey, path);
  if (it == nullptr) {
    return MakeRegistryError(RegError::kSubkeyNotFound, MV_SITE("DeleteSubkey"), "Key", path);
  }
  return it->Delete();
}

RegValueImpl::RegValueImpl(NodePtr node) : node_(std::move(node)) {
  if (node_ == nullptr) MV_SAFE_ASSERT_AT("NodePtr", kRegEngineSource);
}

Common::Error RegValueImpl::GetName(Common::String& name) {
  name = node_->Name();
  return Common::Error();
}

Common::Error RegValueImpl::GetValue(RegValueData& data) {
  // The holder lives until the return value is built, so type and text are read as one pair under
  // the lock.
  std::unique_ptr<PropsHolder> props = node_->GetProps();
  if (props == nullptr) return MakeRegistryError(RegError::kReadValueFailed, MV_SITE("GetValue"));
  return ParseRegValueText(props->Props().GetAttribute(u"type"), props->Props().GetText(), data);
}

Common::Error RegValueImpl::SetValue(const RegValueData& data) {
  std::unique_ptr<PropsHolder> props = node_->GetProps();
  if (props == nullptr) return MakeRegistryError(RegError::kReadValueFailed, MV_SITE("SetValue"));
  // The kind name comes from the index of the alternative held in data. Type and text change under
  // one lock, so GetValue cannot see the new type with the old text.
  props->Props().SetAttribute(u"type", RegValueKindName(data.index()));
  props->Props().SetText(FormatRegValueText(data));
  return Common::Error();
}

}  // namespace Common::Registry
