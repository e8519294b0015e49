#include "common/markdown_utils.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The preview rules were written against JavaScript-style regular
// expressions. PCRE's \s, \d, '.' and '$' mean something else, so the
// classes are spelled out: white space is every Unicode space the JS \s
// knows (U+3000 and U+00A0 among them), digits are ASCII, the dot stops at
// all four line terminators, and \z anchors at the true end only.
#define WS "[\\x{0009}-\\x{000D}\\x{0020}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"
#define DIGIT "[0-9]"
#define ANY "[^\\x{000A}\\x{000D}\\x{2028}\\x{2029}]"

struct Patterns {
  QRegularExpression heading{QStringLiteral("\\A" WS "{0,3}#{1,6}" WS "+")};
  QRegularExpression quote{QStringLiteral("\\A" WS "{0,3}>" WS "?")};
  QRegularExpression bullet{QStringLiteral("\\A(" WS "*)[-*+]" WS "+")};
  QRegularExpression number{QStringLiteral("\\A(" WS "*)" DIGIT "{1,3}\\." WS "+")};
  QRegularExpression fence{QStringLiteral("\\A" WS "{0,3}```" ANY "*\\z")};
  QRegularExpression image{QStringLiteral("!\\[([^\\]]*)\\]\\([^)]*\\)")};
  QRegularExpression link{QStringLiteral("\\[([^\\]]+)\\]\\([^)]*\\)")};
  QRegularExpression boldStars{QStringLiteral("\\*\\*([^*]+)\\*\\*")};
  QRegularExpression boldUnderscores{QStringLiteral("__([^_]+)__")};
  QRegularExpression italic{QStringLiteral("\\*([^*\\n]+)\\*")};
  QRegularExpression strike{QStringLiteral("~~([^~]+)~~")};
  QRegularExpression code{QStringLiteral("`([^`]+)`")};
};

#undef WS
#undef DIGIT
#undef ANY

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

// Removes the (start-anchored) match, keeping the first group when asked.
void stripLeading(QString& line, const QRegularExpression& pattern, bool keepGroup) {
  const QRegularExpressionMatch m = pattern.match(line);
  if (!m.hasMatch()) return;
  line = (keepGroup ? m.captured(1) : QString()) + line.mid(m.capturedEnd(0));
}

}  // namespace

namespace markdown_utils {

QString stripMarkdown(const QString& text) {
  if (text.isEmpty()) return text;
  const Patterns& p = patterns();

  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    stripLeading(line, p.heading, false);
    stripLeading(line, p.quote, false);
    stripLeading(line, p.bullet, true);
    stripLeading(line, p.number, true);
    if (p.fence.match(line).hasMatch()) line.clear();
  }
  QString out = lines.join(QLatin1Char('\n'));

  const QString firstGroup = QStringLiteral("\\1");
  for (const QRegularExpression* pattern :
       {&p.image, &p.link, &p.boldStars, &p.boldUnderscores, &p.italic, &p.strike, &p.code}) {
    out.replace(*pattern, firstGroup);
  }
  return out;
}

}  // namespace markdown_utils
