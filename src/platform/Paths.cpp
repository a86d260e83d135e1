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

}  // namespace Paths
