// A library the window can only read: a damaged outline (the titles before the bad line), a
// folder that cannot be written, a data file or index missing beside the others. Its titles and
// texts are shown and can be searched, exported and printed; every command that would change
// the library is disabled, and the caption says why.
#include "app/main_form.h"

#include <QAction>
#include <QPlainTextEdit>

#include "library/library_store.h"
#include "outline/title_model.h"

namespace veltrane {

QString TMainForm::ReadOnlyReason(LibraryStore::OpenFailure failure) {
  switch (failure) {
    case LibraryStore::OpenFailure::kNotWritable:
      return QString::fromUtf8("资料库所在的文件夹不可写");
    case LibraryStore::OpenFailure::kDamagedOutline:
      return QString::fromUtf8("大纲文件已损坏，只显示损坏处之前的标题");
    case LibraryStore::OpenFailure::kIncomplete:
      return QString::fromUtf8("资料库的文件不全，请放回缺少的文件");
    default:
      return QString::fromUtf8("资料库不能写入");
  }
}

bool TMainForm::LibraryReadable() const { return FLibraryOpen && FStore->IsOpen(); }

bool TMainForm::LibraryReadOnly() const { return LibraryReadable() && FStore->IsReadOnly(); }

void TMainForm::ShowLibraryReadOnly(const QString& reason) {
  FModel->SetReadOnly(true);
  RichEdit->setReadOnly(true);
  FReadOnlyReason = reason;
  setWindowTitle(QString::fromUtf8(kCaption) + QString::fromUtf8("（只读：") + reason +
                 QString::fromUtf8("）"));
  DisableEditingEntries();
}

}  // namespace veltrane
