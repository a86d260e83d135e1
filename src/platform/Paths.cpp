#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString Ensure(const QString& dir) {
  QDir().mkpath(dir);
  return QDir::cleanPath(dir);
}

QString FromEnv(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString TavoraHome() { return FromEnv("TAVORA_HOME"); }

}  // namespace

namespace Paths {

QString ProgramBaseName() { return QStringLiteral("tavora"); }

QString UserSettingsDir() {
  const QString home = TavoraHome();
  if (!home.isEmpty()) return Ensure(home);
  QString base = FromEnv("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return Ensure(base + QStringLiteral("/tavora"));
}

QString UserDataDir() {
  const QString home = TavoraHome();
  if (!home.isEmpty()) return Ensure(home);
  QString base = FromEnv("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return Ensure(base + QStringLiteral("/tavora"));
}

QString ProgramFile(const QString& FileName) {
  QString exeDir;
  if (QCoreApplication::instance()) exeDir = QCoreApplication::applicationDirPath();
  if (!exeDir.isEmpty()) {
    const QString beside = exeDir + QLatin1Char('/') + FileName;
    if (QFileInfo::exists(beside)) return beside;
    // Installed: <prefix>/bin/tavora reads <prefix>/share/tavora, wherever
    // the prefix was put (a package unpacked elsewhere, another prefix).
    const QString shared = QDir::cleanPath(exeDir + QStringLiteral("/../share/tavora/") + FileName);
    if (QFileInfo::exists(shared)) return shared;
  }
  return QStringLiteral(TAVORA_DATADIR) + QLatin1Char('/') + FileName;
}

QString ThumbnailCacheDir() {
  QString base = FromEnv("XDG_CACHE_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
  return Ensure(base + QStringLiteral("/Morvek/Common/Cache")) + QLatin1Char('/');
}

QString WithTrailingSlash(const QString& Folder) {
  return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

bool MatchesMaskList(const QString& FileName, const QString& Masks) {
  const QString name = QFileInfo(FileName).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // No extension at all: only a catch-all takes the name.
  const QString ext = dot < 0 || dot == name.size() - 1 ? QString() : name.mid(dot + 1);
  bool any = false;
  for (const QString& part : Masks.split(QLatin1Char(';'))) {
    const QString mask = part.trimmed();
    if (mask.isEmpty()) continue;
    any = true;
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*")) return true;
    if (!ext.isEmpty() && mask.startsWith(QLatin1String("*.")) &&
        QStringView(mask).mid(2).compare(ext, Qt::CaseInsensitive) == 0)
      return true;
  }
  return !any;
}

// Names in the order a person reads them: without regard to case, and runs
// of digits by their value ("img2" before "img10").
bool NameLess(QStringView A, QStringView B) {
  const qsizetype na = A.size(), nb = B.size();
  qsizetype i = 0, j = 0;
  while (i < na && j < nb) {
    const QChar ca = A.at(i), cb = B.at(j);
    if (ca == cb && !ca.isDigit()) {
      ++i;
      ++j;
      continue;
    }
    if (ca.isDigit() && cb.isDigit()) {
      qsizetype ei = i, ej = j;
      while (ei < na && A.at(ei).isDigit()) ++ei;
      while (ej < nb && B.at(ej).isDigit()) ++ej;
      // Leading zeros aside, the longer run is the larger number.
      qsizetype si = i, sj = j;
      while (si < ei - 1 && A.at(si) == QLatin1Char('0')) ++si;
      while (sj < ej - 1 && B.at(sj) == QLatin1Char('0')) ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int c = A.mid(si, ei - si).compare(B.mid(sj, ej - sj));
      if (c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    const QChar la = ca.toCaseFolded(), lb = cb.toCaseFolded();
    if (la != lb) return la < lb;
    ++i;
    ++j;
  }
  if ((na - i) != (nb - j)) return na - i < nb - j;
  return A < B;  // equal but for case or zeros: a fixed order all the same
}

}  // namespace Paths
