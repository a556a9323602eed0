#include "dialogs/window_messages.h"

#include <iterator>
#include <vector>

#include <QRegularExpression>
#include <QStringList>

namespace veltrane {

namespace {

// One English message and its Chinese wording; %1, %2, ... are the pattern's captures in order,
// each itself put into Chinese (a capture may hold a whole message, as "...: %2" does).
struct Wording {
  const char* english;  // a regular expression matching the whole message
  const char* chinese;
};

// From the most specific to the most general where two could match the same text.
const Wording kMessages[] = {
    // Opening a library.
    {R"m(The library (.+) is open in another program \(through another name of its data file\))m",
     "资料库 %1 已在另一个程序中打开（通过其数据文件的另一个名字）"},
    {R"m(The library (.+) is open in another program)m", "资料库 %1 已在另一个程序中打开"},
    {R"m(File (.+) is locked by another program)m", "文件 %1 已被另一个程序锁定"},
    {R"m(Invalid level \((-?\d+)\) for item "(.*)")m", "标题“%2”的级别（%1）无效"},
    {R"m(The library (.+) is open read-only: nothing can be saved)m",
     "资料库 %1 是以只读方式打开的：什么也不能保存"},
    {R"m(The library (.+) was closed after a failed save and must be opened again)m",
     "资料库 %1 在一次保存失败后已关闭，必须重新打开"},
    {R"m(The library (.+) is not open)m", "资料库 %1 没有打开"},
    {R"m((.+); the library (.+) is not changed until the file is back)m",
     "%1；在这个文件回来之前，资料库 %2 不会被改动"},
    {R"m(The outline file (.+) is missing, though the index names records)m",
     "大纲文件 %1 不见了，而索引文件中还记着正文"},
    {R"m(The (index|data) file (.+) is missing: the titles are shown without their texts)m",
     "%1文件 %2 不见了：只显示标题，不显示正文"},
    {R"m(The index file (.+) could not be read again: (.+))m", "无法再次读取索引文件 %1：%2"},
    {R"m(The end of the data file (.+) could not be checked for an incomplete record: (.+))m",
     "无法检查数据文件 %1 的末尾是否有不完整的记录：%2"},
    {R"m(The data file (.+) holds bytes at offset (\d+) that are no complete record; nothing was removed \(veltrane-lib check tells more\))m",
     "数据文件 %1 在偏移 %2 处有几个字节不成一条完整的记录；没有删除任何内容（veltrane-lib check 可以说明详情）"},
    {R"m(The data file (.+) ended in an incomplete record at offset (\d+); its (\d+) bytes were removed)m",
     "数据文件 %1 末尾偏移 %2 处是一条不完整的记录；已删除它的 %3 个字节"},
    // Interrupted saves, found when the library is opened.
    {R"m(A save of the library (.+) was interrupted and is not finished; it is finished \(or set aside\) when the library is next opened for writing)m",
     "资料库 %1 的一次保存被中断了，还没有完成；下次以可写方式打开资料库时会完成它（或把它的文件移到一边）"},
    {R"m(An interrupted save of the library in (.+) no longer matches its files \(they were changed or copied in since\), so it was not completed and the library was left as it is; its files were moved aside: (.+))m",
     "文件夹 %1 中资料库的一次被中断的保存与现在的文件不再相符（文件在那以后被改动过或复制进来过），"
     "因此没有完成它，资料库保持原样；它的文件已移到一边：%2"},
    {R"m(An interrupted save is committed but not finished; opening the library completes (.+))m",
     "一次被中断的保存已提交但尚未完成；打开资料库时会完成%1"},
    {R"m(An interrupted save left a torn commit marker: it never reached its commit point, (.+))m",
     "一次被中断的保存留下了不完整的提交标记：它没有到达提交点，%1"},
    // Storing and compacting.
    {R"m(Cannot store the text in file (.+): the data file is larger than 2 GiB; compact the library to make room)m",
     "无法把正文存入文件 %1：数据文件已超过 2 GiB，请压缩资料库以腾出空间"},
    {R"m(Cannot store the text in file (.+): a text must be shorter than 2 GiB)m",
     "无法把正文存入文件 %1：一篇正文必须小于 2 GiB"},
    {R"m(Cannot store a text with a NUL character in file (.+))m",
     "无法把含有 NUL 字符的正文存入文件 %1"},
    {R"m(Cannot compact the library into file (.+): the texts need more than 2 GiB)m",
     "无法把资料库压缩到文件 %1：正文需要超过 2 GiB 的空间"},
    {R"m(Cannot compact the library into file (.+): a file of that name is in the way; move or rename it)m",
     "无法把资料库压缩到文件 %1：已有一个同名的文件，请把它移走或改名"},
    {R"m(Cannot compact the library (.+): its index file does not fit the outline, so records no title names may still be texts)m",
     "无法压缩资料库 %1：它的索引文件与大纲不符，没有标题指向的记录也可能仍是正文"},
    {R"m(Damaged text record at offset (\d+) in file (.+))m", "文件 %2 中偏移 %1 处的正文记录已损坏"},
    {R"m(Torn record at the end of the file: (.+))m", "文件末尾的记录不完整：%1"},
    // The file layer.
    {R"m(Cannot rename file (.+) to (.+))m", "无法把文件 %1 改名为 %2"},
    {R"m(Cannot sync folder (.+))m", "无法把文件夹 %1 写入磁盘"},
    {R"m(Cannot open file (.+)\. WinHelp files cannot be shown on this system, and the compiled help file (.+) was not found)m",
     "无法打开文件 %1。这个系统不能显示 WinHelp 帮助文件，也没有找到编译的帮助文件 %2"},
    {R"m(Cannot open file (.+))m", "无法打开文件 %1"},
    {R"m(Cannot read file (.+))m", "无法读取文件 %1"},
    {R"m(Cannot write file (.+))m", "无法写入文件 %1"},
    {R"m(Cannot create file (.+))m", "无法创建文件 %1"},
    {R"m(Cannot close file (.+))m", "无法关闭文件 %1"},
    {R"m(Cannot lock file (.+))m", "无法锁定文件 %1"},
    {R"m(Cannot remove file (.+))m", "无法删除文件 %1"},
    {R"m(Cannot sync file (.+))m", "无法把文件 %1 写入磁盘"},
    {R"m(Cannot truncate file (.+))m", "无法截短文件 %1"},
};

// The reasons that follow a message in brackets: the library's own and the system's commonest.
const Wording kReasons[] = {
    {R"m(opened read-only)m", "已以只读方式打开"},
    {R"m(the data file is missing)m", "数据文件不见了"},
    {R"m(the file ended early)m", "文件提前结束了"},
    {R"m(closed)m", "文件已关闭"},
    {R"m(nothing was changed)m", "没有做任何改动"},
    {R"m((\d+) bytes)m", "%1 字节"},
    {R"m(No such file or directory)m", "没有这个文件或文件夹"},
    {R"m(Permission denied)m", "没有权限"},
    {R"m(Access is denied\.?)m", "拒绝访问"},
    {R"m(No space left on device)m", "磁盘空间不足"},
    {R"m(Disk quota exceeded)m", "超出了磁盘配额"},
    {R"m(Read-only file system)m", "文件系统是只读的"},
    {R"m(Is a directory)m", "这是一个文件夹"},
    {R"m(Not a directory)m", "路径中有一项不是文件夹"},
    {R"m(Input/output error)m", "输入输出错误"},
    {R"m(File exists)m", "文件已存在"},
    {R"m(File too large)m", "文件太大"},
    {R"m(Too many open files)m", "打开的文件太多"},
    {R"m(Device or resource busy)m", "设备或资源忙"},
    {R"m(Resource temporarily unavailable)m", "资源暂时不可用"},
};

// text in the table's wording; *ownBracket tells whether the wording matched ends in a bracket
// of its own (so that a bracket at the end is no reason added to it).
QString Apply(const Wording* table, size_t count, const QString& text, int depth,
              bool* ownBracket = nullptr);

QString Translate(const QString& text, int depth, bool* ownBracket = nullptr) {
  if (depth > 3) return text;
  return Apply(kMessages, std::size(kMessages), text, depth, ownBracket);
}

// The table's patterns, compiled once (on the window's thread, the only one showing messages).
const std::vector<QRegularExpression>& Patterns(const Wording* table, size_t count) {
  static std::vector<QRegularExpression> messages, reasons;
  std::vector<QRegularExpression>& patterns = table == kReasons ? reasons : messages;
  if (patterns.empty()) {
    for (size_t k = 0; k < count; ++k) {
      patterns.emplace_back(QStringLiteral("^") + QString::fromUtf8(table[k].english) +
                            QStringLiteral("$"));
    }
  }
  return patterns;
}

QString Apply(const Wording* table, size_t count, const QString& text, int depth,
              bool* ownBracket) {
  const std::vector<QRegularExpression>& patterns = Patterns(table, count);
  for (size_t i = 0; i < count; ++i) {
    const QRegularExpressionMatch match = patterns[i].match(text);
    if (!match.hasMatch()) continue;
    if (ownBracket != nullptr) *ownBracket = QByteArrayView(table[i].english).endsWith("\\)");
    QString chinese = QString::fromUtf8(table[i].chinese);
    QStringList parts;
    for (int c = 1; c <= match.lastCapturedIndex(); ++c) {
      QString part = match.captured(c);
      // "index"/"data" of a missing file, the one capture that names no file or message.
      if (part == QLatin1String("index")) part = QString::fromUtf8("索引");
      if (part == QLatin1String("data")) part = QString::fromUtf8("数据");
      parts << Translate(part, depth + 1);
    }
    // Captures are put in one pass, so that a "%2" inside a file name stays as it is.
    QString out;
    for (qsizetype p = 0; p < chinese.size(); ++p) {
      if (chinese[p] == u'%' && p + 1 < chinese.size() && chinese[p + 1].isDigit()) {
        const int n = chinese[p + 1].digitValue();
        out += parts.value(n - 1);
        ++p;
      } else {
        out += chinese[p];
      }
    }
    return out;
  }
  return text;
}

// A reason is one of the system's or the library's short ones, or a message of its own.
QString Reason(const QString& reason) {
  const QString chinese = Apply(kReasons, std::size(kReasons), reason, 0);
  return chinese != reason ? chinese : Translate(reason, 1);
}

QString ChineseLine(QString line) {
  if (line.isEmpty()) return line;
  // The error display's full stop.
  const bool stop = line.endsWith(u'.');
  if (stop) line.chop(1);
  // A line that ended in the error display's full stop ends in the Chinese one.
  const QString end = stop ? QString::fromUtf8("。") : QString();
  bool ownBracket = false;
  const QString whole = Translate(line, 0, &ownBracket);
  if (whole != line && ownBracket) return whole + end;
  // A reason in brackets after the message: "... (No such file or directory)".
  if (line.endsWith(u')')) {
    // The last " (" that opens a bracket closed at the end.
    int level = 0;
    for (qsizetype i = line.size() - 1; i > 1; --i) {
      if (line[i] == u')') ++level;
      if (line[i] == u'(' && --level == 0) {
        if (line[i - 1] != u' ') break;
        const QString head = line.left(i - 1);
        const QString translated = Translate(head, 0);
        if (translated == head) break;
        return translated + QString::fromUtf8("（") + Reason(line.mid(i + 1, line.size() - i - 2)) +
               QString::fromUtf8("）") + end;
      }
    }
  }
  if (whole != line) return whole + end;
  return stop ? line + u'.' : line;
}

}  // namespace

QString ChineseMessage(const QString& message) {
  QStringList lines = message.split(u'\n');
  for (QString& line : lines) line = ChineseLine(line);
  return lines.join(u'\n');
}

}  // namespace veltrane
