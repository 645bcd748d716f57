/*
 * Looks up properties and map elements by passing small processors and visitors into the tree,
 * each recording the address of what it is offered. FindElement sends in one visitor: a composite
 * is answered by a direct property lookup, an array by testing its elements in turn. Results are
 * addresses and not copies, so they last only as long as the objects they point to.
 */
#include "config/por/unit_access.h"

#include <cstring>
#include <string>

#include "core/text/utf.h"

namespace Por::Util {
namespace {

class ConstPropertyResolver final : public ItemProcessor<const View::Property> {
 public:
  bool Process(const View::Property& property) override {
    found = &property;
    return true;
  }
  const View::Property* found = nullptr;
};

// Records the unit of the property it is offered.
class ResultObserver final : public ItemProcessor<const View::Property> {
 public:
  bool Process(const View::Property& property) override {
    unit = &property.GetUnit();
    return true;
  }
  const View::Unit* unit = nullptr;
};

// Visits one array element: a composite whose "first" reads as the name (a non-string key
// reads as the empty string) gives its "second" to the observer.
class KeyValueAccessor final : public ItemProcessor<const View::Property>,
                               public View::NullVisitor {
 public:
  KeyValueAccessor(const Name& name, ResultObserver& observer) : name_(name), observer_(observer) {}
  using View::NullVisitor::Visit;
  void Visit(const View::CompositeValue& element) override {
    // FindProperty runs Process below on the key, so matched is already set when the right-hand
    // test reads it.
    if (element.FindProperty("first", *this) && matched) element.FindProperty("second", observer_);
  }
  bool Process(const View::Property& key) override {
    static const Common::String kNoKey;
    std::string text;
    // The key is UTF-16 and the name is UTF-8, so the key is converted before the byte comparison.
    Utf16ToUtf8(text, GetString(key.GetUnit(), kNoKey).c_str(), kNoLimit);
    matched = std::strcmp(text.c_str(), name_.Text()) == 0;
    return true;
  }
  bool matched = false;

 private:
  const Name& name_;
  ResultObserver& observer_;
};

// Searching for "port" in [{"host", a}, {"port", b}], the first element leaves matched false and
// the walk goes on; the second records b and stops it.
class ArrayItemsProcessor final : public ItemProcessor<const View::Unit> {
 public:
  ArrayItemsProcessor(const Name& name, ResultObserver& observer)
      : name_(name), observer_(observer) {}
  bool Process(const View::Unit& element) override {
    // A new accessor for each element starts with matched false, so an element that is no
    // composite, or has no "first", counts as no match.
    KeyValueAccessor accessor(name_, observer_);
    element.Accept(accessor);
    return accessor.matched;  // the first matching key ends the search
  }

 private:
  const Name& name_;
  ResultObserver& observer_;
};

class MapElementFinder final : public View::NullVisitor {
 public:
  explicit MapElementFinder(const Name& name) : name_(name) {}
  using View::NullVisitor::Visit;
  // Kinds other than composite and array fall to the empty visits and leave the observer's unit
  // null, which FindElement then returns.
  void Visit(const View::CompositeValue& composite) override {
    if (const View::Property* property = FindProperty(composite, name_)) {
      observer.unit = &property->GetUnit();
    }
  }
  void Visit(const View::ArrayValue& array) override {
    ArrayItemsProcessor items(name_, observer);
    array.ForEach(items);
  }
  ResultObserver observer;

 private:
  const Name& name_;
};

}  // namespace

const View::Property* FindProperty(const View::CompositeValue& composite, const Name& name) {
  ConstPropertyResolver resolver;
  composite.FindProperty(name, resolver);
  return resolver.found;
}

const View::Unit* FindElement(const View::Unit* unit, const Name& name) {
  if (unit == nullptr) return nullptr;
  MapElementFinder finder(name);
  unit->Accept(finder);
  return finder.observer.unit;
}

}  // namespace Por::Util
