#include "Printing/app/FileAssociationU.h"

#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

QString GProgramPath;

const QString kEntryGroup = QStringLiteral("[Desktop Entry]");
const QString kMarkerKey = QStringLiteral("X-Tavora-ProgID");
const QString kOldValueKey = QStringLiteral("X-Tavora-Old-Value");
const QString kAddedKey = QStringLiteral("X-Tavora-Added");
const QString kDefaults = QStringLiteral("Default Applications");
const QString kAdded = QStringLiteral("Added Associations");
const QString kRemoved = QStringLiteral("Removed Associations");

QString EnvDir(const char* Name, const QString& Fallback) {
  const QString v = QString::fromLocal8Bit(qgetenv(Name));
  // A relative path is invalid for these variables and ignored.
  if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
  return QDir::cleanPath(QDir::homePath() + Fallback);
}

QStringList EnvDirs(const char* Name, const QString& Fallback) {
  QString v = QString::fromLocal8Bit(qgetenv(Name));
  if (v.isEmpty()) v = Fallback;
  QStringList out;
  for (const QString& d : v.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d)) out << QDir::cleanPath(d);
  return out;
}

// --- Desktop entry text ------------------------------------------------------

// A value as the key-file format stores it.
QString EscapeValue(const QString& S) {
  QString out;
  for (QChar c : S) {
    if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
    else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
    else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
    else out += c;
  }
  return out;
}

// One argument of an Exec line: quoted when it holds a reserved character,
// and "%" doubled so that no field code is made of it.
QString ExecArg(const QString& S) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
  bool quote = S.isEmpty();
  for (QChar c : S)
    if (reserved.contains(c)) quote = true;
  QString out;
  if (quote) out += QLatin1Char('"');
  for (QChar c : S) {
    if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
      out += QLatin1Char('\\');
    out += c;
    if (c == QLatin1Char('%')) out += QLatin1Char('%');
  }
  if (quote) out += QLatin1Char('"');
  return out;
}

QString ShellQuote(const QString& S) {
  QString out = S;
  out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The keys of the [Desktop Entry] group of a file (first occurrence wins).
QHash<QString, QString> ReadEntryKeys(const QString& Path) {
  QHash<QString, QString> keys;
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return keys;
  const QByteArray data = f.read(1 << 20);
  bool inGroup = false;
  for (const QByteArray& raw : data.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == kEntryGroup;
      continue;
    }
    if (!inGroup || line.startsWith(QLatin1Char('#'))) continue;
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
  }
  return keys;
}

QStringList SplitList(const QString& V) { return V.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

QString JoinList(const QStringList& L) { return L.isEmpty() ? QString() : L.join(QLatin1Char(';')) + QLatin1Char(';'); }

// Whether a file at Path is one of ours for this identifier (or absent).
bool OursOrAbsent(const QString& Path, const QString& ProgID) {
  if (!QFileInfo::exists(Path) && !QFileInfo(Path).isSymLink()) return true;
  if (QFileInfo(Path).isSymLink()) return false;
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(64 * 1024);
  return head.contains(QStringLiteral("%1=%2\n").arg(kMarkerKey, ProgID).toUtf8());
}

bool WriteFileAtomically(const QString& Path, const QByteArray& Data, bool Executable) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QSaveFile f(Path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(Data);
  if (!f.commit()) return false;
  QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  if (Executable) p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  QFile::setPermissions(Path, p);
  return true;
}

// "type|previous|written" records of what Register replaced.
struct TOldValue {
  QString Type, Previous, Written;
};

QList<TOldValue> ParseOldValues(const QString& V) {
  QList<TOldValue> out;
  for (const QString& item : SplitList(V)) {
    const QStringList parts = item.split(QLatin1Char('|'));
    if (parts.size() != 3 || parts[0].isEmpty()) continue;
    out.append({QUrl::fromPercentEncoding(parts[0].toUtf8()), QUrl::fromPercentEncoding(parts[1].toUtf8()),
                QUrl::fromPercentEncoding(parts[2].toUtf8())});
  }
  return out;
}

QString JoinOldValues(const QList<TOldValue>& L) {
  QStringList items;
  // Each part percent-encoded: the values themselves are ";" lists.
  auto enc = [](const QString& V) { return QString::fromLatin1(QUrl::toPercentEncoding(V)); };
  for (const TOldValue& o : L) items << enc(o.Type) + QLatin1Char('|') + enc(o.Previous) + QLatin1Char('|') + enc(o.Written);
  return JoinList(items);
}

int FindOld(const QList<TOldValue>& L, const QString& Type) {
  for (int i = 0; i < L.size(); ++i)
    if (L[i].Type == Type) return i;
  return -1;
}

QString ActionId(const QString& Verb, int Index) {
  QString id;
  for (QChar c : Verb)
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
      id += c;
  return id.isEmpty() ? QStringLiteral("Verb%1").arg(Index) : id;
}

// The state our desktop entry keeps besides what the desktop reads.
struct TEntryState {
  QStringList MimeTypes;
  QStringList Added;  // types whose "Added Associations" Register extended
  QList<TOldValue> OldValues;
};

TEntryState ReadState(const QString& Path) {
  const auto keys = ReadEntryKeys(Path);
  TEntryState s;
  s.MimeTypes = SplitList(keys.value(QStringLiteral("MimeType")));
  s.Added = SplitList(keys.value(kAddedKey));
  s.OldValues = ParseOldValues(keys.value(kOldValueKey));
  return s;
}

// The command line of one verb: the program, the blank start option, the
// command argument "-<verb>[/<option>]:" and the file as its own argument,
// so that a path reaches the command whole whatever it holds.
QString VerbExec(const QString& Program, const QString& Blank, const TCommand& C) {
  QString cmd = QLatin1Char('-') + C.Name;
  if (!C.Option.isEmpty()) cmd += QLatin1Char('/') + C.Option;
  cmd += QLatin1Char(':');
  QString exec = ExecArg(Program);
  if (!Blank.trimmed().isEmpty()) exec += QLatin1Char(' ') + ExecArg(Blank.trimmed());
  return exec + QLatin1Char(' ') + ExecArg(cmd) + QStringLiteral(" %f");
}

QString VerbArgument(const TCommand& C) {
  QString cmd = QLatin1Char('-') + C.Name;
  if (!C.Option.isEmpty()) cmd += QLatin1Char('/') + C.Option;
  return cmd + QLatin1Char(':');
}

// A key file (mimeapps.list) edited line by line: what is not touched stays
// byte for byte, a key goes after the last key of its section, a missing
// section is appended at the end, and a section left without any line by a
// deletion loses its header too, so that adding and deleting the same key
// gives the file back.
class TKeyFileText {
public:
  explicit TKeyFileText(const QString& Path) : FPath(Path) {
    QFile f(Path);
    FExisted = f.exists();
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray data = f.read(4 << 20);
      FEndsWithBreak = data.isEmpty() || data.endsWith('\n');
      FLines = QString::fromUtf8(data).split(QLatin1Char('\n'));
      if (FEndsWithBreak) FLines.removeLast();
    }
  }
  QString Get(const QString& Section, const QString& Key) const {
    const int k = FindKey(Section, Key);
    return k < 0 ? QString() : FLines[k].mid(FLines[k].indexOf(QLatin1Char('=')) + 1).trimmed();
  }
  void Set(const QString& Section, const QString& Key, const QString& Value) {
    const QString line = Key + QLatin1Char('=') + Value;
    const int k = FindKey(Section, Key);
    if (k >= 0) {
      FLines[k] = line;
    } else {
      const int h = FindSection(Section);
      if (h < 0) {
        FLines << QLatin1Char('[') + Section + QLatin1Char(']') << line;
      } else {
        int at = h + 1;
        for (int i = h + 1; i < FLines.size() && !IsHeader(FLines[i]); ++i)
          if (IsKeyLine(FLines[i])) at = i + 1;
        FLines.insert(at, line);
      }
    }
    FChanged = true;
  }
  void Delete(const QString& Section, const QString& Key) {
    const int k = FindKey(Section, Key);
    if (k < 0) return;
    FLines.removeAt(k);
    const int h = FindSection(Section);
    if (h >= 0 && (h + 1 >= FLines.size() || IsHeader(FLines[h + 1]))) FLines.removeAt(h);
    FChanged = true;
  }
  // Writes the file when it changed; an emptied file is removed.
  void Save() {
    if (!FChanged) return;
    bool empty = true;
    for (const QString& l : FLines)
      if (!l.trimmed().isEmpty()) empty = false;
    if (empty) {
      QFile::remove(FPath);
      return;
    }
    QString text = FLines.join(QLatin1Char('\n'));
    if (FEndsWithBreak || !FExisted) text += QLatin1Char('\n');
    QDir().mkpath(QFileInfo(FPath).absolutePath());
    QSaveFile f(FPath);
    if (f.open(QIODevice::WriteOnly)) {
      f.write(text.toUtf8());
      f.commit();
    }
  }

private:
  static bool IsHeader(const QString& L) { return L.trimmed().startsWith(QLatin1Char('[')); }
  static bool IsKeyLine(const QString& L) {
    const QString t = L.trimmed();
    return !t.isEmpty() && !t.startsWith(QLatin1Char('#')) && t.contains(QLatin1Char('='));
  }
  int FindSection(const QString& Section) const {
    const QString header = QLatin1Char('[') + Section + QLatin1Char(']');
    for (int i = 0; i < FLines.size(); ++i)
      if (FLines[i].trimmed() == header) return i;
    return -1;
  }
  int FindKey(const QString& Section, const QString& Key) const {
    const int h = FindSection(Section);
    if (h < 0) return -1;
    for (int i = h + 1; i < FLines.size() && !IsHeader(FLines[i]); ++i) {
      if (!IsKeyLine(FLines[i])) continue;
      if (FLines[i].left(FLines[i].indexOf(QLatin1Char('='))).trimmed() == Key) return i;
    }
    return -1;
  }

  QString FPath;
  QStringList FLines;
  bool FExisted = false;
  bool FEndsWithBreak = true;
  bool FChanged = false;
};

}  // namespace

// --- Comma text -------------------------------------------------------------

QStringList CommaTextToList(const QString& Text) {
  QStringList out;
  const qsizetype n = Text.size();
  qsizetype p = 0;
  auto blank = [&](qsizetype i) { return i < n && Text[i].unicode() <= 32; };
  while (blank(p)) ++p;
  while (p < n) {
    QString item;
    if (Text[p] == QLatin1Char('"')) {
      ++p;
      while (p < n) {
        if (Text[p] == QLatin1Char('"')) {
          if (p + 1 < n && Text[p + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += Text[p++];
      }
    } else {
      while (p < n && Text[p].unicode() > 32 && Text[p] != QLatin1Char(',')) item += Text[p++];
    }
    out << item;
    while (blank(p)) ++p;
    if (p < n && Text[p] == QLatin1Char(',')) {
      ++p;
      if (p >= n) out << QString();
      while (blank(p)) ++p;
    }
  }
  return out;
}

QString QuotedItem(const QString& S) {
  QString q = S;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

QString ListToCommaText(const QStringList& List) {
  QStringList items;
  for (const QString& s : List) {
    bool quote = s.isEmpty();
    for (QChar c : s)
      if (c.unicode() <= 32 || c == QLatin1Char(',') || c == QLatin1Char('"')) quote = true;
    items << (quote ? QuotedItem(s) : s);
  }
  return items.join(QLatin1Char(','));
}

// --- TFileAssociation -------------------------------------------------------

void TFileAssociation::AddCommand(const QString& AName, const QString& AOption) {
  const int i = FindCommand(AName);
  if (i >= 0) {
    FCommands[i].Option = AOption;
    return;
  }
  auto at = std::find_if(FCommands.begin(), FCommands.end(), [&](const TCommand& c) {
    return c.Name.compare(AName, Qt::CaseInsensitive) > 0;
  });
  FCommands.insert(at, TCommand{AName, AOption});
}

int TFileAssociation::FindCommand(const QString& AName) const {
  for (int i = 0; i < FCommands.size(); ++i)
    if (FCommands[i].Name.compare(AName, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString TFileAssociation::AsString() const {
  QStringList items;
  items << QStringLiteral("Name=") + Name << QStringLiteral("Desc=") + Description
        << QStringLiteral("Exts=") + ListToCommaText(Extensions)
        << (Owns ? QStringLiteral("Owns=True") : QStringLiteral("Owns=False"))
        << QStringLiteral("Icon=") + QString::number(Icon);
  for (const TCommand& c : FCommands)
    items << QStringLiteral("cmds=") + QuotedItem(c.Name) + QLatin1Char(',') + QuotedItem(c.Option);
  return ListToCommaText(items);
}

void TFileAssociation::SetAsString(const QString& Value) {
  const QStringList items = CommaTextToList(Value);
  for (qsizetype i = items.size() - 1; i >= 0; --i) {
    const QString& item = items[i];
    const QString key = item.left(5).toLower();
    const QString rest = item.mid(5);
    if (key == QLatin1String("name=")) {
      Name = rest;
    } else if (key == QLatin1String("desc=")) {
      Description = rest;
    } else if (key == QLatin1String("exts=")) {
      Extensions = CommaTextToList(rest);
    } else if (key == QLatin1String("cmds=")) {
      const QStringList c = CommaTextToList(rest);
      if (!c.isEmpty()) AddCommand(c[0], c.size() > 1 ? c[1] : QString());
    } else if (key == QLatin1String("owns=")) {
      Owns = rest.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } else if (key == QLatin1String("icon=")) {
      bool ok = false;
      const int v = rest.toInt(&ok);
      if (ok) Icon = v;
    }
  }
}

QString TFileAssociation::ProgramPath() {
  if (!GProgramPath.isEmpty()) return GProgramPath;
  return QCoreApplication::applicationFilePath();
}

void TFileAssociation::SetProgramPath(const QString& Path) { GProgramPath = Path; }

QString TFileAssociation::DesktopId() const {
  QString id;
  for (QChar c : Name) {
    const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_');
    id += ok ? c : QLatin1Char('-');
  }
  while (id.startsWith(QLatin1Char('.'))) id.remove(0, 1);
  if (id.isEmpty()) id = QStringLiteral("tavora");
  return id + QStringLiteral(".desktop");
}

QString TFileAssociation::DataHome() { return EnvDir("XDG_DATA_HOME", QStringLiteral("/.local/share")); }
QString TFileAssociation::ConfigHome() { return EnvDir("XDG_CONFIG_HOME", QStringLiteral("/.config")); }
QString TFileAssociation::DesktopEntryPath() const { return DataHome() + QStringLiteral("/applications/") + DesktopId(); }
QString TFileAssociation::ServiceMenuPath() const {
  return DataHome() + QStringLiteral("/kio/servicemenus/") + DesktopId();
}
QString TFileAssociation::ScriptPath(const QString& Verb) const {
  QString name = Verb;
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("Tavora");
  return DataHome() + QStringLiteral("/nautilus/scripts/") + name;
}
QString TFileAssociation::MimeAppsPath() { return ConfigHome() + QStringLiteral("/mimeapps.list"); }

QStringList TFileAssociation::ImageMimeTypes(const QString& Extension) {
  QStringList out;
  if (Extension.isEmpty() || Extension.contains(QLatin1Char('/'))) return out;
  static QMimeDatabase db;
  for (const QMimeType& t : db.mimeTypesForFileName(QStringLiteral("x.") + Extension.toLower())) {
    if (t.name().startsWith(QLatin1String("image/")) && !out.contains(t.name())) out << t.name();
  }
  return out;
}

namespace {

// --- What the desktop opens a type with ----------------------------------------

// A program named in a desktop entry: a path, or a name on the PATH.
bool ProgramExists(const QString& Program) {
  if (Program.isEmpty()) return false;
  if (Program.contains(QLatin1Char('/'))) {
    const QFileInfo info(Program);
    return info.isFile() && info.isExecutable();
  }
  return !QStandardPaths::findExecutable(Program).isEmpty();
}

// A key-file string with its escapes read ("\s", "\n", "\t", "\r", "\\").
QString KeyFileString(const QString& V) {
  QString out;
  for (qsizetype i = 0; i < V.size(); ++i) {
    if (V[i] != QLatin1Char('\\') || i + 1 >= V.size()) {
      out += V[i];
      continue;
    }
    const QChar n = V[++i];
    if (n == QLatin1Char('s')) out += QLatin1Char(' ');
    else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (n == QLatin1Char('t')) out += QLatin1Char('\t');
    else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
    else if (n == QLatin1Char('\\')) out += QLatin1Char('\\');
    else out += QLatin1Char('\\') + QString(n);
  }
  return out;
}

// The program of an Exec line: its first word, read with the shell's quotes.
QString ExecProgram(const QString& Exec) {
  const QString v = KeyFileString(Exec).trimmed();
  QString word;
  for (qsizetype i = 0; i < v.size(); ++i) {
    const QChar c = v[i];
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) break;
    if (c == QLatin1Char('\'')) {
      while (++i < v.size() && v[i] != QLatin1Char('\'')) word += v[i];
    } else if (c == QLatin1Char('"')) {
      while (++i < v.size() && v[i] != QLatin1Char('"')) {
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size() && QStringLiteral("$`\"\\\n").contains(v[i + 1])) ++i;
        word += v[i];
      }
    } else if (c == QLatin1Char('\\') && i + 1 < v.size()) {
      word += v[++i];
    } else {
      word += c;
    }
  }
  return word;
}

// Whether an entry is an application the desktop would start: of type
// Application, with its TryExec and Exec programs there. (A hidden entry
// still counts, as it does for GLib.)
bool EntryLoads(const QString& Path) {
  if (!QFileInfo(Path).isFile()) return false;
  const auto keys = ReadEntryKeys(Path);
  if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")) return false;
  const QString tryExec = KeyFileString(keys.value(QStringLiteral("TryExec")));
  if (!tryExec.isEmpty() && !ProgramExists(tryExec)) return false;
  const QString exec = keys.value(QStringLiteral("Exec"));
  return exec.isEmpty() || ProgramExists(ExecProgram(exec));
}

// The desktop's own choice of the application for a type, as GLib's reader
// (what "gio mime" answers) makes it from the user's and the system's files:
// - the folders in order: the user's configuration, the system's
//   configurations, the user's applications, the system's applications;
//   in each, the lists of the current desktops ("<desktop>-mimeapps.list")
//   before "mimeapps.list";
// - first every "Default Applications" entry of every list, then the
//   "Added Associations" and the mimeinfo.cache of each folder in turn,
//   leaving out what a "Removed Associations" entry of that or an earlier
//   folder took away;
// - the first of these that is an installed application (EntryLoads, in the
//   first applications folder that has one that loads) is the answer; when
//   none is, the same for the type's parent types.
class TDesktopDefaults {
public:
  TDesktopDefaults() {
    QStringList desktops;
    const QString current = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"));
    for (const QString& d : current.split(QLatin1Char(':'), Qt::SkipEmptyParts)) desktops << d.toLower();
    auto addFolder = [&](const QString& Dir, bool Applications) {
      TFolder folder;
      for (const QString& d : desktops) AddList(folder, Dir + QLatin1Char('/') + d + QStringLiteral("-mimeapps.list"));
      AddList(folder, Dir + QStringLiteral("/mimeapps.list"));
      const QString cache = Dir + QStringLiteral("/mimeinfo.cache");
      if (Applications && QFileInfo(cache).isFile()) folder.Cache.append(TKeyFileText(cache));
      FFolders.append(folder);
    };
    addFolder(TFileAssociation::ConfigHome(), false);
    for (const QString& d : EnvDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"))) addFolder(d, false);
    FAppDirs << TFileAssociation::DataHome() + QStringLiteral("/applications");
    for (const QString& d : EnvDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
      FAppDirs << d + QStringLiteral("/applications");
    for (const QString& d : FAppDirs) addFolder(d, true);
  }

  // The user's mimeapps.list as it is about to be written.
  void SetUserList(const TKeyFileText& List) {
    for (TFolder& f : FFolders)
      for (TList& l : f.Lists)
        if (l.Path == TFileAssociation::MimeAppsPath()) {
          l.Text = List;
          return;
        }
  }

  // The application for the type; ExcludeId counts as not installed,
  // AssumeId as installed; empty when there is none.
  QString Answer(const QString& MimeType, const QString& ExcludeId = QString(), const QString& AssumeId = QString()) {
    for (const QString& type : TypeAndParents(MimeType)) {
      QStringList hits;
      auto add = [&](const QString& Value, const QStringList& Blocked) {
        for (const QString& id : SplitList(Value))
          if (!hits.contains(id) && !Blocked.contains(id)) hits << id;
      };
      for (const TFolder& f : FFolders)
        for (const TList& l : f.Lists) add(l.Text.Get(kDefaults, type), QStringList());
      QStringList blocked;
      for (const TFolder& f : FFolders) {
        for (const TList& l : f.Lists) add(l.Text.Get(kAdded, type), blocked);
        for (const TList& l : f.Lists)
          for (const QString& id : SplitList(l.Text.Get(kRemoved, type)))
            if (!hits.contains(id) && !blocked.contains(id)) blocked << id;
        for (const TKeyFileText& c : f.Cache) add(c.Get(QStringLiteral("MIME Cache"), type), blocked);
      }
      for (const QString& id : hits) {
        if (id == ExcludeId) continue;
        if (id == AssumeId || Installed(id)) return id;
      }
    }
    return QString();
  }

private:
  struct TList {
    QString Path;
    TKeyFileText Text;
  };
  struct TFolder {
    QList<TList> Lists;
    QList<TKeyFileText> Cache;
  };

  static void AddList(TFolder& Folder, const QString& Path) {
    if (QFileInfo(Path).isFile() || Path == TFileAssociation::MimeAppsPath())
      Folder.Lists.append(TList{Path, TKeyFileText(Path)});
  }

  // The type, then its parents, theirs and so on (without the implicit
  // "application/octet-stream", which GLib does not take).
  static QStringList TypeAndParents(const QString& MimeType) {
    static QMimeDatabase db;
    const QMimeType known = db.mimeTypeForName(MimeType);
    QStringList types{known.isValid() ? known.name() : MimeType};
    for (qsizetype i = 0; i < types.size(); ++i)
      for (const QString& parent : db.mimeTypeForName(types[i]).parentMimeTypes())
        if (parent != QLatin1String("application/octet-stream") && !types.contains(parent)) types << parent;
    return types;
  }

  // A desktop id names "applications/<id>", or a file in a subfolder with
  // "-" in place of "/" ("kde4-app.desktop" is "applications/kde4/app.desktop").
  bool Installed(const QString& Id) {
    const auto known = FInstalled.constFind(Id);
    if (known != FInstalled.constEnd()) return *known;
    bool found = false;
    if (!Id.isEmpty() && !Id.contains(QLatin1Char('/'))) {
      QStringList names{Id};
      for (qsizetype i = Id.indexOf(QLatin1Char('-')); i > 0; i = Id.indexOf(QLatin1Char('-'), i + 1))
        names << Id.left(i) + QLatin1Char('/') + Id.mid(i + 1);
      for (const QString& dir : FAppDirs)
        for (const QString& name : names)
          if (!found && EntryLoads(dir + QLatin1Char('/') + name)) found = true;
    }
    FInstalled.insert(Id, found);
    return found;
  }

  QList<TFolder> FFolders;
  QStringList FAppDirs;
  QHash<QString, bool> FInstalled;
};

}  // namespace

QString TFileAssociation::EffectiveDefault(const QString& MimeType, const QString& ExcludeId) {
  return TDesktopDefaults().Answer(MimeType, ExcludeId);
}

bool TFileAssociation::Register(const QString& Topic, bool Force) {
  const QString id = DesktopId();
  const QString entryPath = DesktopEntryPath();
  if (!OursOrAbsent(entryPath, Name)) return false;
  TEntryState state = ReadState(entryPath);
  TKeyFileText mimeApps(MimeAppsPath());
  bool wrote = false;
  // What the desktop answers now, and what it will answer with this entry.
  TDesktopDefaults before;
  TDesktopDefaults after;

  for (qsizetype e = Extensions.size() - 1; e >= 0; --e) {
    const QString& ext = Extensions[e];
    const QStringList types = ImageMimeTypes(ext);
    bool allowed = true;
    if (Owns && !Force) {
      for (const QString& type : types) {
        const QString v = before.Answer(type);
        if (!v.isEmpty() && v != id) {
          allowed = Dialogs::MessageDlg(QStringLiteral("Override File type for ext \"%1\"").arg(ext), mtConfirmation,
                                        TMsgDlgButtons(mbYes) | mbNo) == mrYes;
          break;
        }
      }
    }
    for (const QString& type : types) {
      const QString userDefault = mimeApps.Get(kDefaults, type);
      const QString addedBefore = mimeApps.Get(kAdded, type);
      QStringList added = SplitList(addedBefore);
      const bool adding = !added.contains(id);
      if (adding) {
        added << id;
        mimeApps.Set(kAdded, type, JoinList(added));
      }
      if (Force) {
        QStringList removed = SplitList(mimeApps.Get(kRemoved, type));
        if (removed.removeAll(id) > 0) {
          if (removed.isEmpty()) mimeApps.Delete(kRemoved, type);
          else mimeApps.Set(kRemoved, type, JoinList(removed));
        }
      }
      bool listed = true;
      QString written;
      if (Owns) {
        if (allowed && userDefault != id) written = id;
      } else {
        // A type of another program: the desktop must answer as before,
        // whatever the user's files hold (no default, a default naming an
        // application that is gone, associations taken away...).
        // (While the entry does not serve the type yet, it is not there for
        // it: a list naming it named an application that was not there.)
        const QString previous = before.Answer(type, state.MimeTypes.contains(type) ? QString() : id);
        after.SetUserList(mimeApps);
        if (after.Answer(type, QString(), id) != previous) {
          if (previous.isEmpty()) {
            // Nothing opens the type: listed, this entry would.
            listed = false;
          } else {
            // The previous answer becomes the user's choice, after the
            // applications the user chose that are gone (one of them may
            // come back) and before this entry.
            QStringList chosen = SplitList(userDefault);
            chosen.removeAll(previous);
            const qsizetype at = chosen.indexOf(id);
            chosen.insert(at < 0 ? chosen.size() : at, previous);
            written = JoinList(chosen);
          }
        }
      }
      if (!written.isEmpty()) {
        if (FindOld(state.OldValues, type) < 0) state.OldValues.append({type, userDefault, written});
        mimeApps.Set(kDefaults, type, written);
      }
      if (adding && !listed) {
        if (addedBefore.isEmpty()) mimeApps.Delete(kAdded, type);
        else mimeApps.Set(kAdded, type, addedBefore);
      } else if (adding && !state.Added.contains(type)) {
        state.Added << type;
      }
      if (!state.MimeTypes.contains(type)) state.MimeTypes << type;
      wrote = true;
    }
  }
  mimeApps.Save();
  if (!wrote && state.MimeTypes.isEmpty()) return false;

  QList<TCommand> commands = FCommands;
  if (Owns && commands.isEmpty()) commands.append(TCommand{QStringLiteral("Open"), QString()});
  const QString program = ProgramPath();
  const QString blank = BlankStartOption.trimmed();

  // The desktop entry.
  QString actions;
  QString actionGroups;
  for (int i = 0; i < commands.size(); ++i) {
    const QString aid = ActionId(commands[i].Name, i);
    actions += aid + QLatin1Char(';');
    actionGroups += QStringLiteral("\n[Desktop Action %1]\nName=%2\nExec=%3\n")
                        .arg(aid, EscapeValue(commands[i].Name), EscapeValue(VerbExec(program, blank, commands[i])));
  }
  QString mainExec = ExecArg(program);
  if (!blank.isEmpty()) mainExec += QLatin1Char(' ') + ExecArg(blank);
  mainExec += QStringLiteral(" %F");
  const QString desc = Description.isEmpty() ? QStringLiteral("Tavora") : Description;
  QString entry = kEntryGroup + QLatin1Char('\n');
  entry += QStringLiteral("Type=Application\nVersion=1.4\nName=%1\nComment=Lay out pictures on pages and print them\n")
               .arg(EscapeValue(desc));
  entry += QStringLiteral("Exec=%1\nIcon=tavora\nTerminal=false\nNoDisplay=true\n").arg(EscapeValue(mainExec));
  entry += QStringLiteral("MimeType=%1\nActions=%2\n").arg(JoinList(state.MimeTypes), actions);
  entry += QStringLiteral("%1=%2\nX-Tavora-Topic=%3\n").arg(kMarkerKey, Name, EscapeValue(Topic));
  if (!state.Added.isEmpty()) entry += QStringLiteral("%1=%2\n").arg(kAddedKey, JoinList(state.Added));
  if (!state.OldValues.isEmpty()) entry += QStringLiteral("%1=%2\n").arg(kOldValueKey, JoinOldValues(state.OldValues));
  entry += actionGroups;
  bool ok = WriteFileAtomically(entryPath, entry.toUtf8(), false);

  // The KDE service menu.
  const QString menuPath = ServiceMenuPath();
  if (OursOrAbsent(menuPath, Name)) {
    QString menu = kEntryGroup + QLatin1Char('\n');
    // KDE's own kind of entry (Type=Service), which the freedesktop
    // validator does not know.
    menu += QStringLiteral("Type=Service\nName=Tavora\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nMimeType=%1\nActions=%2\n%3=%4\n")
                .arg(JoinList(state.MimeTypes), actions, kMarkerKey, Name);
    for (int i = 0; i < commands.size(); ++i)
      menu += QStringLiteral("\n[Desktop Action %1]\nName=%2\nIcon=tavora\nExec=%3\n")
                  .arg(ActionId(commands[i].Name, i), EscapeValue(commands[i].Name),
                       EscapeValue(VerbExec(program, blank, commands[i])));
    ok = WriteFileAtomically(menuPath, menu.toUtf8(), true) && ok;
  }

  // One GNOME Files script per verb: all the selected files go to the
  // program in one call, each after the verb's argument. (One call per file
  // would wait for the first program to end before the next file went.)
  for (const TCommand& c : commands) {
    const QString path = ScriptPath(c.Name);
    if (!OursOrAbsent(path, Name)) continue;
    QString script = QStringLiteral("#!/bin/sh\n# %1=%2\n# %3: hands the selected files to Tavora.\n")
                         .arg(kMarkerKey, Name, QString(c.Name).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // The list of the loop is taken once: each file leaves the front and
    // comes back at the end behind the verb.
    script += QStringLiteral("for f in \"$@\"; do\n  set -- \"$@\" %1 \"$f\"\n  shift\ndone\n")
                  .arg(ShellQuote(VerbArgument(c)));
    script += QStringLiteral("exec %1").arg(ShellQuote(program));
    if (!blank.isEmpty()) script += QLatin1Char(' ') + ShellQuote(blank);
    script += QStringLiteral(" \"$@\"\n");
    ok = WriteFileAtomically(path, script.toUtf8(), true) && ok;
  }
  return ok;
}

bool TFileAssociation::Unregister() {
  const QString id = DesktopId();
  const QString entryPath = DesktopEntryPath();
  const bool ours = QFileInfo::exists(entryPath) && OursOrAbsent(entryPath, Name);
  TEntryState state = ours ? ReadState(entryPath) : TEntryState();
  const QString mimePath = MimeAppsPath();
  const bool hadMimeApps = QFileInfo::exists(mimePath);

  if (hadMimeApps) {
    TKeyFileText mimeApps(mimePath);
    for (qsizetype e = Extensions.size() - 1; e >= 0; --e) {
      for (const QString& type : ImageMimeTypes(Extensions[e])) {
        const QString current = mimeApps.Get(kDefaults, type);
        const int o = FindOld(state.OldValues, type);
        if (o >= 0) {
          if (current == state.OldValues[o].Written) {
            if (state.OldValues[o].Previous.isEmpty()) mimeApps.Delete(kDefaults, type);
            else mimeApps.Set(kDefaults, type, state.OldValues[o].Previous);
          }
          state.OldValues.removeAt(o);
        } else if (!current.isEmpty() && SplitList(current).value(0) == id) {
          mimeApps.Delete(kDefaults, type);
        }
        if (state.Added.removeAll(type) > 0) {
          QStringList added = SplitList(mimeApps.Get(kAdded, type));
          added.removeAll(id);
          if (added.isEmpty()) mimeApps.Delete(kAdded, type);
          else mimeApps.Set(kAdded, type, JoinList(added));
        }
        state.MimeTypes.removeAll(type);
      }
    }
    mimeApps.Save();
  } else {
    for (const QString& ext : Extensions)
      for (const QString& type : ImageMimeTypes(ext)) state.MimeTypes.removeAll(type);
  }

  if (!ours) return !QFileInfo::exists(entryPath);
  if (!state.MimeTypes.isEmpty()) {
    // Other extensions of the same identifier stay registered: the entry
    // keeps their types and records.
    QFile f(entryPath);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    bool inEntry = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString t = lines[i].trimmed();
      if (t.startsWith(QLatin1Char('['))) inEntry = t == kEntryGroup;
      if (!inEntry) continue;
      if (t.startsWith(QLatin1String("MimeType="))) lines[i] = QStringLiteral("MimeType=") + JoinList(state.MimeTypes);
      else if (t.startsWith(kAddedKey + QLatin1Char('='))) lines[i] = kAddedKey + QLatin1Char('=') + JoinList(state.Added);
      else if (t.startsWith(kOldValueKey + QLatin1Char('=')))
        lines[i] = kOldValueKey + QLatin1Char('=') + JoinOldValues(state.OldValues);
    }
    const QByteArray data = lines.join(QLatin1Char('\n')).toUtf8();
    WriteFileAtomically(entryPath, data, false);
    const QString menuPath = ServiceMenuPath();
    if (QFileInfo::exists(menuPath) && OursOrAbsent(menuPath, Name)) {
      QFile m(menuPath);
      if (m.open(QIODevice::ReadOnly)) {
        QStringList ml = QString::fromUtf8(m.readAll()).split(QLatin1Char('\n'));
        m.close();
        for (QString& l : ml)
          if (l.startsWith(QLatin1String("MimeType="))) l = QStringLiteral("MimeType=") + JoinList(state.MimeTypes);
        WriteFileAtomically(menuPath, ml.join(QLatin1Char('\n')).toUtf8(), true);
      }
    }
    return true;
  }
  // The last type is gone: the entry, the service menu and the scripts go.
  const bool removed = QFile::remove(entryPath);
  const QString menuPath = ServiceMenuPath();
  if (QFileInfo::exists(menuPath) && OursOrAbsent(menuPath, Name)) QFile::remove(menuPath);
  QList<TCommand> commands = FCommands;
  if (commands.isEmpty()) commands.append(TCommand{QStringLiteral("Open"), QString()});
  // The scripts of the verbs, found by their names.
  for (const TCommand& c : commands) {
    const QString path = ScriptPath(c.Name);
    if (QFileInfo::exists(path) && OursOrAbsent(path, Name)) QFile::remove(path);
  }
  return removed;
}
