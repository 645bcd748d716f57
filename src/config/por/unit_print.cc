/*
 * Writes a unit tree as text by recursion: PrintValue writes one node, and the printers for
 * traits, properties and elements call it again for each item. ValuePrinter writes the kind and
 * value and remembers an error, array or composite, so that its details can follow once the node's
 * own line is finished. The order below a node is error reasons, then traits, then children, and
 * each level adds two spaces to the indent. The newline flag passes down to children, but is
 * switched off inside a trait's brackets.
 */
#include "config/por/unit_print.h"

#include <cinttypes>
#include <cstdio>

#include "config/por/por_kinds.h"
#include "config/por/por_visitors.h"
#include "config/por/unit_order.h"
#include "config/por/walkers.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"

namespace Por::Util {
namespace {

Common::String Utf16(const char* text) {
  Common::String out;
  return U16FromUtf8(out, text);
}

void EndLine(std::ostream& out, bool newline) {
  // std::endl also flushes, so a large tree costs one flush for each line.
  if (newline) out << std::endl;
}

const View::Traits* TraitsToPrint(const View::Unit& unit) {
  // The pointer refers into the unit and is valid only as long as the unit is. Null tells
  // PrintTraits to write nothing.
  return HasAnyTrait(unit) ? &unit.GetTraits() : nullptr;
}

void PrintErrorFields(std::ostream& out, const Common::Error& error) {
  // A 64-bit value needs at most 16 hex digits and the terminator, so 24 characters suffice.
  char tag[24];
  std::snprintf(tag, sizeof tag, "%" PRIx64, error.SiteId());
  out << " Code = " << error.Code() << " LineTag = " << tag;
  const Common::String message = error.Message();
  if (!message.empty()) out << " Message = " << Common::ConvertToUtf8(message);
}

// A line per reason, each two spaces further in; a reason with code 0 ends the chain.
void PrintReasons(std::ostream& out, const Common::Error& error, const std::string& indent,
                  bool newline) {
  std::string reason_indent = indent;
  for (Common::Error reason = error.Reason(); reason.Code() != 0; reason = reason.Reason()) {
    // The indent grows before the first reason is written: for an error at indent 4, the reasons
    // stand at 6, 8, 10 and so on.
    reason_indent += "  ";
    out << reason_indent << "(SubError)";
    PrintErrorFields(out, reason);
    EndLine(out, newline);
  }
}

// Writes the kind part after a node's name and keeps what the node prints below it.
struct ValuePrinter {
  std::ostream& out;
  // These pointers refer into the visited unit, so they may be used only while it lives. All three
  // stay null for a plain value, and for a unit that visits nothing, whose line then holds just
  // the name.
  const Common::Error* error = nullptr;
  const View::ArrayValue* array = nullptr;
  const View::CompositeValue* composite = nullptr;

  void Typed(char letter) { out << " (" << letter << ") = "; }
  template <typename T>
  void Number(char letter, T value) {
    char text[32];
    // Widening makes a byte of 65 print as 65, where streaming a character type would write the
    // letter A. Formatting into a buffer also keeps the digits independent of flags set on the
    // stream. The longest result has 20 characters, so 32 are enough.
    if constexpr (std::is_signed_v<T>) {
      std::snprintf(text, sizeof text, "%lli", static_cast<long long>(value));
    } else {
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    }
    Typed(letter);
    out << text;
  }

  void Visit(const View::NilValue&) { out << " (NIL)"; }
  void Visit(const View::BooleanValue& v) {
    Typed('b');
    out << (v.GetValue() ? "1" : "0");
  }
  void Visit(const View::ByteValue& v) { Number('h', v.GetValue()); }
  void Visit(const View::SByteValue& v) { Number('a', v.GetValue()); }
  void Visit(const View::WordValue& v) { Number('t', v.GetValue()); }
  void Visit(const View::SWordValue& v) { Number('s', v.GetValue()); }
  void Visit(const View::DWordValue& v) { Number('j', v.GetValue()); }
  void Visit(const View::SDWordValue& v) { Number('i', v.GetValue()); }
  void Visit(const View::QWordValue& v) { Number('y', v.GetValue()); }
  void Visit(const View::SQWordValue& v) { Number('x', v.GetValue()); }
  void Visit(const View::DoubleValue& v) {
    char text[40];
    // Sixteen significant digits keep 0.1 readable but do not tell all doubles apart:
    // 0.30000000000000004 prints as 0.3.
    std::snprintf(text, sizeof text, "%.16g", v.GetValue());
    Typed('d');
    out << text;
  }
  // Only the size is written, never the bytes.
  void Visit(const View::BlobValue& v) { out << " (Blob) Size = " << v.GetValue().size(); }
  void Visit(const View::GuidValue& v) {
    out << " (Common::Guid) = "
        << Common::GuidTemplate<Common::LittleEndian>::ToString(v.GetValue());
  }
  void Visit(const View::StringValue& v) {
    out << " (Common::String) = " << Common::ConvertToUtf8(v.GetValue());
  }
  void Visit(const View::ErrorValue& v) {
    out << " (Common::Error)";
    PrintErrorFields(out, v.GetValue());
    error = &v.GetValue();
  }
  void Visit(const View::ArrayValue& v) {
    out << " (Array)";
    array = &v;
  }
  void Visit(const View::CompositeValue& v) {
    out << " (Composite)";
    composite = &v;
  }
};

class TraitsPrinter final : public ItemProcessor<const View::Trait> {
 public:
  TraitsPrinter(std::string indent, std::ostream& out, bool newline)
      : indent_(std::move(indent)), out_(out), newline_(newline) {}
  bool Process(const View::Trait& trait) override {
    const View::Unit& value = trait.GetUnit();
    // The line end is withheld so that the closing bracket follows the value directly, as in
    // "[name (i) = 5]". Process ends the line itself after the bracket.
    PrintValue(NodePrint{value, TraitsToPrint(value), Utf16(trait.GetName().Text()), indent_, "[",
                         false, out_});
    const int kind = GetValueTypeIndex(value);
    // The contents of an array or composite also come without line ends here, so the indent sets
    // the bracket apart from the last item.
    if (kind == Kind::kArray || kind == Kind::kComposite) out_ << indent_;
    out_ << "]";
    EndLine(out_, newline_);
    return false;
  }

 private:
  std::string indent_;
  std::ostream& out_;
  bool newline_;
};

class CompositePrinter final : public ItemProcessor<const View::Property> {
 public:
  CompositePrinter(std::string indent, std::ostream& out, bool newline)
      : indent_(std::move(indent)), out_(out), newline_(newline) {}
  bool Process(const View::Property& property) override {
    const View::Unit& unit = property.GetUnit();
    PrintValue(NodePrint{unit, TraitsToPrint(unit), Utf16(property.GetName().Text()), indent_, "",
                         newline_, out_});
    return false;
  }

 private:
  std::string indent_;
  std::ostream& out_;
  bool newline_;
};

class ArrayPrinter final : public ItemProcessor<const View::Unit> {
 public:
  ArrayPrinter(std::string indent, std::ostream& out, bool newline)
      : indent_(std::move(indent)), out_(out), newline_(newline) {}
  bool Process(const View::Unit& element) override {
    // The walk hands over no index, so the printer counts the elements itself and uses the
    // position, from 0, as the node's name. The digits are ASCII and can be widened one by one to
    // UTF-16.
    const std::string number = std::to_string(counter_);
    PrintValue(NodePrint{element, TraitsToPrint(element),
                         Common::String(number.begin(), number.end()), indent_, "", newline_,
                         out_});
    ++counter_;
    return false;
  }

 private:
  std::string indent_;
  std::uint32_t counter_ = 0;
  std::ostream& out_;
  bool newline_;
};

}  // namespace

void PrintUnit(const View::Unit& unit, const std::string& indent, std::ostream& out, bool newline) {
  PrintValue(NodePrint{unit, TraitsToPrint(unit), u"Root", indent, "", newline, out});
}

void PrintValue(const NodePrint& node) {
  node.out << node.indent << node.prefix << Common::ConvertToUtf8(node.name);
  // The printer must outlive the visit, because the pointers it collects steer the rest of this
  // method.
  ValuePrinter printer{node.out};
  View::Detail::UnitVisitorAdaptor<ValuePrinter> reader(printer);
  node.unit.Accept(reader);
  EndLine(node.out, node.newline);
  // The reasons take the node's own indent, as PrintReasons adds two spaces before the first one.
  if (printer.error != nullptr) PrintReasons(node.out, *printer.error, node.indent, node.newline);
  const std::string inner = node.indent + "  ";
  // Traits are written before the children and at the same depth; the brackets tell them apart.
  PrintTraits(node.traits, inner, node.out, node.newline);
  if (printer.composite != nullptr) {
    CompositePrinter children(inner, node.out, node.newline);
    printer.composite->ForEachProperty(children);
  } else if (printer.array != nullptr) {
    ArrayPrinter children(inner, node.out, node.newline);
    printer.array->ForEach(children);
  }
}

void PrintTraits(const View::Traits* traits, const std::string& indent, std::ostream& out,
                 bool newline) {
  if (traits == nullptr) return;
  TraitsPrinter printer(indent, out, newline);
  traits->ForEach(printer);
}

}  // namespace Por::Util
