/*
 * Ranks the pages of a help file by how often they hold the words of a query. The first query with
 * a word in it makes ReadPages turn the HTML pages into plain text, headings and title; later ones
 * only count in those strings. The hits are copies, independent of the stored pages.
 */
#include "dialogs/help_search.h"

#include <algorithm>
#include <cctype>

#include <QByteArray>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include "dialogs/chm_browser.h"
#include "dialogs/chm_file.h"

namespace veltrane {
namespace {

// Headings are part of the page's text too, so a word in a heading counts 1 + 4 = 5. One use in
// the title, one in a heading and two in the body give 8 + 5 + 2 = 15.
constexpr qsizetype kHeadingWeight = 4;
constexpr qsizetype kTitleWeight = 8;

bool IsPage(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.ends_with(".htm") || lower.ends_with(".html");
}

}  // namespace

QStringList HelpSearch::Words(const QString& query) {
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  return query.split(kSpaces, Qt::SkipEmptyParts);
}

void HelpSearch::ReadPages() {
  FRead = true;
  for (const std::string& name : FFile.Pages()) {
    if (!IsPage(name)) continue;
    const auto bytes = FFile.Read(name);
    if (!bytes) continue;
    QTextDocument document;
    document.setHtml(
        DecodeHelpText(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()))));
    Page page{name, document.metaInformation(QTextDocument::DocumentTitle).trimmed(),
              document.toPlainText(), QString()};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      if (block.blockFormat().headingLevel() > 0) page.headings += block.text() + u'\n';
    }
    if (page.title.isEmpty()) page.title = QString::fromStdString(name).mid(1);
    FPages.push_back(std::move(page));
  }
}

std::vector<HelpSearch::Hit> HelpSearch::Find(const QString& query) {
  const QStringList words = Words(query);
  if (words.isEmpty()) return {};
  if (!FRead) ReadPages();
  // The pointers stay valid because FPages does not change after ReadPages.
  std::vector<std::pair<qsizetype, const Page*>> found;
  for (const Page& page : FPages) {
    qsizetype count = 0;
    for (const QString& word : words) {
      // A word in a page's title or headings says more about the page than one in its text.
      const qsizetype times = page.text.count(word, Qt::CaseInsensitive) +
                              kHeadingWeight * page.headings.count(word, Qt::CaseInsensitive) +
                              kTitleWeight * page.title.count(word, Qt::CaseInsensitive);
      if (times == 0) {
        // One missing word rules the page out, whatever the words before it scored.
        count = 0;
        break;
      }
      count += times;
    }
    if (count > 0) found.emplace_back(count, &page);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Hit> hits;
  for (const auto& [count, page] : found) hits.push_back({page->name, page->title});
  return hits;
}

}  // namespace veltrane
