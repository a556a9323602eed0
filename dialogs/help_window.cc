#include "dialogs/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/chm_file.h"
#include "dialogs/help_name.h"
#include "dialogs/song_font.h"

namespace veltrane {
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Veltrane 使用说明"));
  setFont(SongFont(12));
  resize(640, 480);

  Browser = new ChmBrowser(this);
  BackButton = new QPushButton(QStringLiteral("后退"), this);
  ForwardButton = new QPushButton(QStringLiteral("前进"), this);
  HomeButton = new QPushButton(QStringLiteral("主页"), this);
  BackButton->setEnabled(false);
  ForwardButton->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BackButton);
  buttons->addWidget(ForwardButton);
  buttons->addWidget(HomeButton);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(buttons);
  layout->addWidget(Browser);

  connect(BackButton, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(ForwardButton, &QPushButton::clicked, Browser, &QTextBrowser::forward);
  connect(HomeButton, &QPushButton::clicked, this, &HelpWindow::HomeButtonClick);
  connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QWidget::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QWidget::setEnabled);
  connect(Browser, &QTextBrowser::sourceChanged, this, &HelpWindow::BrowserSourceChange);
}

HelpWindow::~HelpWindow() {
  // The browser points into the file; let go of it before the file goes.
  Browser->SetFile(nullptr);
}

bool HelpWindow::Open(const std::filesystem::path& chmPath, const std::string& page,
                      QString* error) {
  auto fail = [error](const std::string& message) {
    if (error != nullptr) *error = QString::fromStdString(message);
    return false;
  };
  const bool sameFile = FFile != nullptr && FFile->Path() == chmPath;
  std::unique_ptr<ChmFile> opened;
  const ChmFile* file = FFile.get();
  if (!sameFile) {
    std::string message;
    opened = ChmFile::Open(chmPath, &message);
    if (opened == nullptr) return fail(message);
    file = opened.get();
  }
  std::string shown = page.empty() ? file->DefaultTopic() : file->Find(page).value_or("");
  if (shown.empty()) {
    const std::string missing = page.empty() ? std::string("/") : "/" + page;
    return fail("Cannot open file " + chmPath.string() + "::" + missing);
  }
  if (!sameFile) {
    Browser->SetFile(opened.get());
    FFile = std::move(opened);
    FHomePage = FFile->DefaultTopic();
    const std::string title = FFile->Title();
    if (!title.empty()) setWindowTitle(QString::fromStdString(title));
  }
  Browser->setSource(ChmBrowser::PageUrl(shown), QTextDocument::HtmlResource);
  return true;
}

bool HelpWindow::OpenName(const QString& name, QString* error) {
  const HelpTopic topic = ParseHelpName(name.toStdString());
  return Open(topic.file, topic.page, error);
}

QString HelpWindow::ShowTopic(const QString& name, const std::filesystem::path& hlpPath) {
  const HelpTopic topic = ParseHelpName(name.toStdString());
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(topic.file, ignored)) {
    return QString::fromStdString(MissingHelpMessage(hlpPath, topic.file));
  }
  QString error;
  if (!Open(topic.file, topic.page, &error)) return error;
  show();
  raise();
  activateWindow();
  return {};
}

void HelpWindow::HomeButtonClick() {
  if (FFile != nullptr && !FHomePage.empty()) {
    Browser->setSource(ChmBrowser::PageUrl(FHomePage), QTextDocument::HtmlResource);
  }
}

void HelpWindow::BrowserSourceChange() {
  HomeButton->setEnabled(FFile != nullptr && !FHomePage.empty());
}

}  // namespace veltrane
