// The product's uninstall record, "uninstall.xml" in its uninstall directory: what an
// installation placed (packages with their requirements, custom files), written after the
// commit, merged into the record of an earlier installation, and read back by the uninstall
// and by the next upgrade. The file is always replaced as a whole, so that a crash or a full
// disk leaves the old record or the new one.
//
//   SaveUninstallXml(installer.GetUninstallDir(), *mainTransaction);   // FileError on failure
//   std::unique_ptr<XmlTag> gone = SplitTransactionXml(*record, superfluous, pool);
//   WriteUninstallXml(uninstallDir, *record);
#pragma once

#include <memory>
#include <string>

#include "engine/package/package.h"
#include "engine/transaction/install_transaction.h"
#include "files/xml/xml_tag.h"

// Moves the "package" children of `record` that name a package of `packages` (closed over
// the requirements `pool` meets) into the returned element, keeping their order; every
// other child stays in `record` where it was.
std::unique_ptr<XmlTag> SplitTransactionXml(XmlTag& record, const PackageList& packages,
                                            const PackageList& pool);

// Writes this installation's record into `uninstallDir` from the committed transaction
// (sorted for removal first): a new file, or the earlier record without the packages the
// transaction obsoletes and with the transaction's packages merged in. A file that cannot be
// read is replaced after a warning; one that cannot be written raises FileError.
void SaveUninstallXml(const std::string& uninstallDir, InstallTransaction& transaction);

// Replaces "<uninstallDir>/uninstall.xml" with `record` (UTF-8 with a byte-order mark, a
// declaration and indentation, mode 0644 less the umask); FileError "Cannot write output
// file: %s" when it cannot be written, the old file then unchanged.
void WriteUninstallXml(const std::string& uninstallDir, const XmlTag& record);
