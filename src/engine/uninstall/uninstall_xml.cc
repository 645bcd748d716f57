/*
 * Maintains the uninstall record across installations by editing an XML tree in memory and then
 * replacing the file. Saving turns the transaction into a fresh tree, loads the earlier record,
 * drops obsoleted packages from it, merges the fresh ones in and writes the result. Splitting
 * moves packages and their requirements out of a tree, and the drop step uses it too. Write
 * failures end in a FileError.
 */
#include "engine/uninstall/uninstall_xml.h"

#include <set>

#include "core/text/utf.h"
#include "engine/manager/package_manager.h"
#include "engine/uninstall/uninstall_record.h"
#include "files/posix/posix_dir.h"
#include "files/util/replace_file.h"
#include "files/xml/xml_writer.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"

namespace {

// The underlying reason goes only to the log; the thrown error carries just the path.
[[noreturn]] void RaiseWriteError(const std::string& path, const Common::Error& reason) {
  if (reason) TraceLog::ErrorDump(reason);
  FileError error;
  error.Format("Cannot write output file: %s", path.c_str());
  throw error;
}

// The first "package" child of `record` named `name`, or null.
XmlTag* FindPackage(const XmlTag& record, const std::string& name) {
  for (XmlTag* child : record.Children) {
    if (child->Name == "package" && child->GetAttributeA("name", "") == name) return child;
  }
  return nullptr;
}

// The earlier record loses the packages the transaction obsoletes, with their requirements.
void DropObsoleted(XmlTag& old, const InstallTransaction& transaction) {
  const std::set<std::string> obsoleted = transaction.CollectObsoletes();
  if (obsoleted.empty()) {
    TraceLog::Info("No packages were obsoleted by current transaction.");
    return;
  }
  // The packages found below are pointers obtained from this manager, so it must outlive the
  // split, which also uses it as the pool for requirements.
  PackageManager described;
  described.AddFromXml(old);
  PackageList found(false);
  for (const std::string& name : obsoleted) {
    TraceLog::Info("Package %s was obsoleted, removing reference from uninstall.xml", name.c_str());
    if (Package* package = described.FindByNameA(name.c_str())) {
      found.packages.push_back(package);
    } else {
      TraceLog::Warning("Obsoleted package %s is not mentioned in uninstall.xml, skipping.",
                        name.c_str());
    }
  }
  // The returned element is discarded on purpose: moving the packages out of the old record is
  // what removes them.
  if (!found.packages.empty()) SplitTransactionXml(old, found, described);
}

// The new record's packages go into the earlier one: new names in front, other versions or
// releases in the place of the old element. Only package elements are matched: the earlier
// record keeps its own custom files and registry values.
void MergePackages(XmlTag& old, const XmlTag& fresh) {
  for (const XmlTag* child : fresh.Children) {
    if (child->Name != "package") continue;
    XmlTag* present = FindPackage(old, child->GetAttributeA("name", ""));
    if (present == nullptr) {
      // A copy is inserted because the fresh tree keeps its own children.
      old.InsertChildBefore(0, new XmlTag(*child));
      continue;
    }
    // With version and release both equal, the old element stays untouched: 1.2-3 over 1.2-3
    // changes nothing, while 1.2-4 replaces it.
    if (present->GetAttributeA("version", "") == child->GetAttributeA("version", "") &&
        present->GetAttributeA("release", "") == child->GetAttributeA("release", "")) {
      continue;
    }
    // The search needs no bound because FindPackage took the element from these same children.
    // Inserting the copy at its index pushes the old element one place on; removal goes by
    // pointer, so the shift does no harm. RemoveChild only detaches, hence the delete.
    std::size_t position = 0;
    while (old.Children[position] != present) ++position;
    old.InsertChildBefore(position, new XmlTag(*child));
    old.RemoveChild(present);
    delete present;
  }
}

}  // namespace

std::unique_ptr<XmlTag> SplitTransactionXml(XmlTag& record, const PackageList& packages,
                                            const PackageList& pool) {
  PackageList closed(false);
  closed.packages = packages.packages;
  // Indexing is required because push_back can reallocate the vector, and appended providers must
  // be visited too. If A requires B and B requires A, starting from A adds B, then finds B's
  // requirement already met and stops at two. A requirement without a provider in the pool is
  // skipped.
  for (std::size_t index = 0; index < closed.packages.size(); ++index) {
    DependencyList requirements;
    closed.packages[index]->GetRequires(requirements);
    for (const std::unique_ptr<PackageDependency>& requirement : requirements) {
      if (closed.HasSatisfying(*requirement)) continue;
      if (Package* provider = pool.FindSatisfying(*requirement)) {
        closed.packages.push_back(provider);
      }
    }
  }
  auto taken = std::make_unique<XmlTag>(record.Name);
  taken->Attributes = record.Attributes;
  // Iterates over a copy of the pointer list, since RemoveChild changes the record's own list
  // during the loop.
  const std::vector<XmlTag*> children = record.Children;
  for (XmlTag* child : children) {
    if (child->Name != "package") continue;
    const std::string name = child->GetAttributeA("name", "");
    if (closed.FindByNameA(name.c_str()) == nullptr) continue;
    record.RemoveChild(child);
    taken->InsertChild(taken->Text.size(), child);
  }
  return taken;
}

void SaveUninstallXml(const std::string& uninstallDir, InstallTransaction& transaction) {
  // Sorting must come before ToXml, which produces the tree that is saved.
  transaction.SortForRemoval();
  const std::unique_ptr<XmlTag> fresh = transaction.ToXml();
  bool exists = false;
  const std::unique_ptr<XmlTag> old = LoadUninstallXmlIn(uninstallDir, &exists);
  if (old == nullptr) {
    if (exists) {
      TraceLog::Warning(
          "SaveUninstallXml: failed to parse existing uninstall.xml, overwriting it.");
    }
    WriteUninstallXml(uninstallDir, *fresh);
    return;
  }
  // Dropping comes first: a package removed here as a requirement of an obsoleted one returns in
  // the merge if this transaction contains it.
  DropObsoleted(*old, transaction);
  MergePackages(*old, *fresh);
  WriteUninstallXml(uninstallDir, *old);
}

void WriteUninstallXml(const std::string& uninstallDir, const XmlTag& record) {
  const std::string path = uninstallDir + "/uninstall.xml";
  Common::String directory;
  Utf8ToUtf16(directory, uninstallDir.c_str(), uninstallDir.size());
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  std::unique_ptr<rio_dir> dir(current ? current->OpenDir(directory.c_str()) : nullptr);
  if (dir == nullptr) RaiseWriteError(path, current ? current->TakeLastError() : Common::Error());
  FileUtils::FileReplacement replacement(*dir, u"uninstall.xml");
  std::unique_ptr<rio_file> temp;
  if (Common::Error e = replacement.Create(FileUtils::CreationMode::LessUmask(0644), temp)) {
    RaiseWriteError(path, e);
  }
  SaveXml(&record, *temp, kXmlIndent | kXmlByteOrderMark);
  temp->Flush();
  // The error must be taken before reset destroys the file object. Commit runs only if writing and
  // flushing left no error, so a partial file never replaces the old record.
  Common::Error failure = temp->TakeLastError();
  temp.reset();
  if (!failure) failure = replacement.Commit();
  if (failure) {
    replacement.Discard();
    RaiseWriteError(path, failure);
  }
}
