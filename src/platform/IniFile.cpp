#include "platform/IniFile.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr qint64 kDefaultMaxFileSize = 4 * 1024 * 1024;
qint64 GMaxFileSize = kDefaultMaxFileSize;

// A write takes milliseconds; a lock older than this was left behind by a
// program that hangs (one that died is seen at once).
constexpr int kStaleLockTime = 10 * 1000;
constexpr int kDefaultLockTimeout = 3 * 1000;
int GLockTimeout = kDefaultLockTimeout;

QString Fold(const QString& Name) { return Name.trimmed().toCaseFolded(); }

bool SameName(const QString& A, const QString& B) { return QString::compare(A, B, Qt::CaseInsensitive) == 0; }

// Only a line feed ends a line; a carriage return inside a line is part of it.
bool HasLineBreak(const QString& S) { return S.contains(QLatin1Char('\n')); }

// The text after the last line break inside a line (a run of unknown lines
// is kept as one) is blank.
bool EndsBlank(const QByteArray& Text) {
  const qsizetype nl = Text.lastIndexOf('\n');
  return Text.mid(nl + 1).trimmed().isEmpty();
}

// A value is written as it is unless the file would not give it back:
// blanks at either end (reading trims), a line break, or the form of a
// quoted value itself. Such a value is written in double quotes, with "\\",
// "\n" and "\r" inside standing for a backslash, a line feed and a carriage
// return. Reading takes a value in double quotes without them (as the
// original INI readers do) and reads those escapes inside; any other text,
// such as every value written before values were quoted, is taken as it is.
bool NeedsQuotes(const QString& Value) {
  if (Value.isEmpty()) return false;
  if (Value.front().isSpace() || Value.back().isSpace()) return true;
  if (Value.contains(QLatin1Char('\n')) || Value.contains(QLatin1Char('\r'))) return true;
  return Value.size() >= 2 && Value.front() == QLatin1Char('"') && Value.back() == QLatin1Char('"');
}

QString EncodeValue(const QString& Value) {
  if (!NeedsQuotes(Value)) return Value;
  QString out;
  out.reserve(Value.size() + 2);
  out += QLatin1Char('"');
  for (QChar c : Value) {
    if (c == QLatin1Char('\\')) out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\n')) out += QLatin1String("\\n");
    else if (c == QLatin1Char('\r')) out += QLatin1String("\\r");
    else out += c;
  }
  out += QLatin1Char('"');
  return out;
}

// Text is the value as the file holds it, trimmed.
QString DecodeValue(const QString& Text) {
  if (Text.size() < 2 || Text.front() != QLatin1Char('"') || Text.back() != QLatin1Char('"')) return Text;
  QString out;
  out.reserve(Text.size() - 2);
  const qsizetype end = Text.size() - 1;
  for (qsizetype i = 1; i < end; ++i) {
    const QChar c = Text[i];
    if (c == QLatin1Char('\\') && i + 1 < end) {
      const QChar n = Text[i + 1];
      if (n == QLatin1Char('\\') || n == QLatin1Char('n') || n == QLatin1Char('r')) {
        out += n == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : n == QLatin1Char('r') ? QChar(QLatin1Char('\r')) : n;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// The registry behind TIniFile::Open.
QHash<QString, std::weak_ptr<TIniFile>>& OpenFiles() {
  static QHash<QString, std::weak_ptr<TIniFile>> files;
  return files;
}

QString AbsolutePath(const QString& FileName) { return QDir::cleanPath(QFileInfo(FileName).absoluteFilePath()); }

// The instances that hold back writes (they have a write delay and values
// that are not on the disk yet). Never destroyed: instances that live until
// the program's very end still find it.
QSet<TIniFile*>& HeldBack() {
  static auto* files = new QSet<TIniFile*>;
  return *files;
}

void FlushAtExit() { TIniFile::FlushAll(true); }

// What ends the program writes what is held back: quitting, the session
// manager's request to save before the session ends, and exit() (which
// leaves the program without unwinding, as Qt does when the display goes
// away). Watched from the first held-back write on.
void WatchProgramEnd() {
  static bool atExit = false;
  if (!atExit) {
    atExit = true;
    std::atexit(FlushAtExit);
  }
  static QPointer<QCoreApplication> watched;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || watched == app) return;
  watched = app;
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { TIniFile::FlushAll(); });
#ifndef QT_NO_SESSIONMANAGER
  if (auto* gui = qobject_cast<QGuiApplication*>(app))
    QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager&) { TIniFile::FlushAll(); });
#endif
}

}  // namespace

// --- TIniFile ----------------------------------------------------------------

TIniFile::TIniFile(const QString& FileName, bool ReadOnly) : FFileName(FileName), FReadOnly(ReadOnly) {
  // Another instance of this program holding back writes to the file writes
  // them first, so that this one reads them.
  const QString path = AbsolutePath(FileName);
  for (TIniFile* other : HeldBack().values())
    if (other->FUnsaved && AbsolutePath(other->FFileName) == path) other->UpdateFile();
  FReadWhole = ReadFile(FileName, FText);
}

TIniFile::~TIniFile() {
  // Writes still held back by an open update bracket or a write delay are
  // not lost.
  if (FUnsaved && (FUpdateLock > 0 || HeldBack().contains(this))) {
    FUpdateLock = 0;
    // Without an application (the program's very end) no box can be shown.
    Save(!QCoreApplication::instance());
  }
  HeldBack().remove(this);
}

std::shared_ptr<TIniFile> TIniFile::Open(const QString& FileName, bool ReadOnly) {
  auto& files = OpenFiles();
  for (auto it = files.begin(); it != files.end();) it = it->expired() ? files.erase(it) : std::next(it);
  const QString key = AbsolutePath(FileName);
  if (std::shared_ptr<TIniFile> open = files.value(key).lock()) return open;
  auto file = std::make_shared<TIniFile>(key, ReadOnly);
  files.insert(key, file);
  return file;
}

qint64 TIniFile::MaxFileSize() { return GMaxFileSize; }

qint64 TIniFile::SetMaxFileSize(qint64 Bytes) {
  const qint64 previous = GMaxFileSize;
  GMaxFileSize = Bytes > 0 ? Bytes : kDefaultMaxFileSize;
  return previous;
}

int TIniFile::LockTimeout() { return GLockTimeout; }

int TIniFile::SetLockTimeout(int Milliseconds) {
  const int previous = GLockTimeout;
  GLockTimeout = Milliseconds > 0 ? Milliseconds : kDefaultLockTimeout;
  return previous;
}

bool TIniFile::ReadFile(const QString& FileName, TText& Text) {
  Text = TText();
  QFile file(FileName);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  // In pieces, so that neither a huge file nor a device without end is
  // taken in beyond the limit.
  const qint64 limit = MaxFileSize();
  QByteArray data;
  while (data.size() <= limit) {
    const QByteArray piece = file.read(std::min<qint64>(64 * 1024, limit + 1 - data.size()));
    if (piece.isEmpty()) break;
    data += piece;
  }
  bool whole = file.error() == QFileDevice::NoError;
  if (data.size() > limit) {
    // Only whole lines of what fits.
    whole = false;
    data.truncate(data.lastIndexOf('\n', limit - 1) + 1);
  }
  Text.Parse(data);
  return whole;
}

void TIniFile::TText::Parse(const QByteArray& Data) {
  bool eolKnown = false;
  qsizetype pos = 0;
  while (pos < Data.size()) {
    const qsizetype nl = Data.indexOf('\n', pos);
    const qsizetype end = nl < 0 ? Data.size() : nl;
    qsizetype textEnd = end;
    TLine line;
    if (nl >= 0) {
      if (end > pos && Data[end - 1] == '\r') textEnd = end - 1;
      line.Eol = Data.mid(textEnd, nl + 1 - textEnd);
      if (!eolKnown) {
        DefaultEol = line.Eol;
        eolKnown = true;
      }
    }
    line.Text = Data.mid(pos, textEnd - pos);
    QString text = QString::fromUtf8(line.Text);
    if (pos == 0 && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);  // a UTF-8 byte order mark
    pos = nl < 0 ? Data.size() : nl + 1;

    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
      const qsizetype close = t.indexOf(QLatin1Char(']'));
      if (close > 0) {
        TSection section;
        section.Name = t.mid(1, close - 1).trimmed();
        section.Header = std::move(line);
        Sections.push_back(std::move(section));
        continue;
      }
    } else if (!Sections.empty() && !t.startsWith(QLatin1Char(';'))) {
      const qsizetype eq = t.indexOf(QLatin1Char('='));
      if (eq > 0) {
        line.Key = t.left(eq).trimmed();
        line.Value = DecodeValue(t.mid(eq + 1).trimmed());
        line.Entry = !line.Key.isEmpty();
      }
    }
    AddLine(std::move(line));
  }
  Reindex();
}

// Appends a line read from the file to the current section (or the lines
// before the first one). Runs of lines that are not entries are kept as one.
void TIniFile::TText::AddLine(TLine&& Line) {
  std::vector<TLine>& lines = Sections.empty() ? Preamble : Sections.back().Lines;
  if (!Line.Entry && !lines.empty() && !lines.back().Entry) {
    TLine& last = lines.back();
    last.Text += last.Eol;
    last.Text += Line.Text;
    last.Eol = std::move(Line.Eol);
    return;
  }
  lines.push_back(std::move(Line));
}

void TIniFile::TText::Reindex() {
  Index.clear();
  for (int i = 0; i < static_cast<int>(Sections.size()); ++i) Index[Fold(Sections[i].Name)].push_back(i);
}

const std::vector<int>* TIniFile::TText::Blocks(const QString& Section) const {
  const auto it = Index.constFind(Fold(Section));
  return it == Index.constEnd() ? nullptr : &it.value();
}

const TIniFile::TLine* TIniFile::TText::Find(const QString& Section, const QString& Ident) const {
  const std::vector<int>* blocks = Blocks(Section);
  if (!blocks) return nullptr;
  const QString key = Ident.trimmed();
  for (int b : *blocks)
    for (const TLine& line : Sections[b].Lines)
      if (line.Entry && SameName(line.Key, key)) return &line;
  return nullptr;
}

bool TIniFile::TText::Write(const QString& Section, const QString& Ident, const QString& Value) {
  if (const TLine* found = Find(Section, Ident)) {
    TLine& line = const_cast<TLine&>(*found);
    const QByteArray text = (line.Key + QLatin1Char('=') + EncodeValue(Value)).toUtf8();
    if (text == line.Text) return false;
    line.Text = text;
    line.Value = Value;
    return true;
  }

  TLine line;
  line.Text = (Ident + QLatin1Char('=') + EncodeValue(Value)).toUtf8();
  line.Eol = DefaultEol;
  line.Key = Ident;
  line.Value = Value;
  line.Entry = true;
  if (const std::vector<int>* blocks = Blocks(Section)) {
    std::vector<TLine>& lines = Sections[blocks->front()].Lines;
    auto at = lines.begin();
    for (auto it = lines.begin(); it != lines.end(); ++it)
      if (it->Entry) at = std::next(it);
    lines.insert(at, std::move(line));
    return true;
  }
  // A new section at the end, after a blank line.
  std::vector<TLine>& last = Sections.empty() ? Preamble : Sections.back().Lines;
  const TLine* lastLine = !last.empty() ? &last.back() : (Sections.empty() ? nullptr : &Sections.back().Header);
  if (lastLine && !EndsBlank(lastLine->Text)) {
    TLine blank;
    blank.Eol = DefaultEol;
    last.push_back(std::move(blank));
  }
  TSection added;
  added.Name = Section;
  added.Header.Text = (QLatin1Char('[') + Section + QLatin1Char(']')).toUtf8();
  added.Header.Eol = DefaultEol;
  added.Lines.push_back(std::move(line));
  Sections.push_back(std::move(added));
  Reindex();
  return true;
}

bool TIniFile::TText::Erase(const QString& Section) {
  const std::vector<int>* blocks = Blocks(Section);
  if (!blocks) return false;
  const std::vector<int> erase = *blocks;
  for (auto it = erase.rbegin(); it != erase.rend(); ++it) Sections.erase(Sections.begin() + *it);
  Reindex();
  return true;
}

bool TIniFile::TText::Delete(const QString& Section, const QString& Ident) {
  const std::vector<int>* blocks = Blocks(Section);
  if (!blocks) return false;
  const QString key = Ident.trimmed();
  bool changed = false;
  for (int b : *blocks) {
    std::vector<TLine>& lines = Sections[b].Lines;
    const auto gone = std::remove_if(lines.begin(), lines.end(),
                                     [&](const TLine& line) { return line.Entry && SameName(line.Key, key); });
    changed = changed || gone != lines.end();
    lines.erase(gone, lines.end());
  }
  return changed;
}

QByteArray TIniFile::TText::Content() const {
  QByteArray out;
  std::vector<const TLine*> all;
  for (const TLine& line : Preamble) all.push_back(&line);
  for (const TSection& section : Sections) {
    all.push_back(&section.Header);
    for (const TLine& line : section.Lines) all.push_back(&line);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    out += all[i]->Text;
    // A line that was the last of the file gets a line break once others follow.
    out += all[i]->Eol.isEmpty() && i + 1 < all.size() ? DefaultEol : all[i]->Eol;
  }
  return out;
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
  const TLine* line = FText.Find(Section, Ident);
  return line ? line->Value : Default;
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
  const TLine* line = FText.Find(Section, Ident);
  int value = Default;
  if (line) IniTryStrToInt(line->Value, value);
  return value;
}

bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& Section) const { return FText.Blocks(Section) != nullptr; }

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const {
  return FText.Find(Section, Ident) != nullptr;
}

QStringList TIniFile::ReadSections() const {
  QStringList names;
  for (int i = 0; i < static_cast<int>(FText.Sections.size()); ++i)
    if (FText.Blocks(FText.Sections[i].Name)->front() == i) names.append(FText.Sections[i].Name);
  return names;
}

QStringList TIniFile::ReadSection(const QString& Section) const {
  QStringList keys;
  for (const auto& kv : ReadSectionValues(Section)) keys.append(kv.first);
  return keys;
}

QList<QPair<QString, QString>> TIniFile::ReadSectionValues(const QString& Section) const {
  QList<QPair<QString, QString>> values;
  if (const std::vector<int>* blocks = FText.Blocks(Section))
    for (int b : *blocks)
      for (const TLine& line : FText.Sections[b].Lines)
        if (line.Entry) values.append({line.Key, line.Value});
  return values;
}

bool IsSettingName(const QString& Name) {
  const QString name = Name.trimmed();
  return !name.isEmpty() && !name.startsWith(QLatin1Char('[')) && !name.startsWith(QLatin1Char(';')) &&
         !name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
}

QString SettingNameRule(const QString& Name) {
  return QStringLiteral("The name \"%1\" cannot be used: a name must not be empty, start with \"[\" or \";\" or hold "
                        "\"=\" or a line break.")
      .arg(Name);
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
  const QString section = Section.trimmed();
  const QString key = Ident.trimmed();
  if (!IsSettingName(key)) throw EIniError(SettingNameRule(Ident));
  if (section.contains(QLatin1Char(']')) || HasLineBreak(section))
    throw EIniError(QStringLiteral("The section \"%1\" cannot be kept in a settings file.").arg(Section));
  if (!FText.Write(section, key, Value)) {
    // The same value again: nothing of this key to take to the disk, but
    // earlier writes that failed are tried again.
    if (FUnsaved && FUpdateLock == 0) ScheduleWrite();
    return;
  }
  Record({TChange::ckWrite, section, key, Value});
  Changed();
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
  WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
  WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::EraseSection(const QString& Section) {
  if (!FText.Erase(Section)) return;
  Record({TChange::ckErase, Section.trimmed(), QString(), QString()});
  Changed();
}

void TIniFile::DeleteKey(const QString& Section, const QString& Ident) {
  if (!FText.Delete(Section, Ident)) return;
  Record({TChange::ckDelete, Section.trimmed(), Ident.trimmed(), QString()});
  Changed();
}

QByteArray TIniFile::Content() const { return FText.Content(); }

// Keeps one change per key and section: a later write of a key replaces the
// value of its earlier one (which keeps the key's place among new keys); a
// deletion makes the earlier writes of its key, an erasure every earlier
// change of its section, superfluous. So a write still recorded has no
// deletion or erasure of its own after it.
void TIniFile::Record(TChange&& Change) {
  if (FReadOnly) return;
  const QString section = Fold(Change.Section);
  auto sameSection = [&](const TChange& C) { return Fold(C.Section) == section; };
  auto sameKey = [&](const TChange& C) {
    return C.Kind != TChange::ckErase && sameSection(C) && SameName(C.Ident, Change.Ident);
  };
  switch (Change.Kind) {
    case TChange::ckWrite:
      for (TChange& c : FChanges)
        if (c.Kind == TChange::ckWrite && sameKey(c)) {
          c.Value = std::move(Change.Value);
          return;
        }
      break;
    case TChange::ckDelete: std::erase_if(FChanges, sameKey); break;
    case TChange::ckErase: std::erase_if(FChanges, sameSection); break;
  }
  FChanges.push_back(std::move(Change));
}

void TIniFile::Apply(TText& Text, const TChange& Change) {
  switch (Change.Kind) {
    case TChange::ckWrite: Text.Write(Change.Section, Change.Ident, Change.Value); break;
    case TChange::ckDelete: Text.Delete(Change.Section, Change.Ident); break;
    case TChange::ckErase: Text.Erase(Change.Section); break;
  }
}

void TIniFile::Changed() {
  if (FReadOnly) return;
  FUnsaved = true;
  if (FUpdateLock == 0) ScheduleWrite();
}

// At once without a write delay; else when the delay after the first change
// held back is over (later changes join that write).
void TIniFile::ScheduleWrite() {
  if (FReadOnly) return;
  if (FWriteDelay <= 0 || !QCoreApplication::instance()) {
    UpdateFile();
    return;
  }
  if (!FWriteTimer) {
    FWriteTimer = std::make_unique<QTimer>();
    FWriteTimer->setSingleShot(true);
    QObject::connect(FWriteTimer.get(), &QTimer::timeout, [this] { CallGuarded([this] { UpdateFile(); }); });
  }
  HeldBack().insert(this);
  WatchProgramEnd();
  if (!FWriteTimer->isActive()) FWriteTimer->start(FWriteDelay);
}

void TIniFile::SetWriteDelay(int Milliseconds) {
  FWriteDelay = std::max(0, Milliseconds);
  if (FWriteDelay == 0 && HeldBack().contains(this)) UpdateFile();
}

bool TIniFile::FlushAll(bool Quiet) {
  bool ok = true;
  for (TIniFile* file : HeldBack().values())
    if (HeldBack().contains(file)) ok = file->Save(Quiet) && ok;
  return ok;
}

void TIniFile::EndUpdate() {
  if (FUpdateLock > 0 && --FUpdateLock == 0 && FUnsaved) UpdateFile();
}

bool TIniFile::UpdateFile() { return Save(false); }

bool TIniFile::Save(bool Quiet) {
  FQuiet = Quiet;
  const auto loud = qScopeGuard([this] { FQuiet = false; });
  if (!FUnsaved) {
    HeldBack().remove(this);
    return true;
  }
  const QString shown = QDir::toNativeSeparators(FFileName);
  auto failed = [&](const QString& Reason) {
    ReportOnce(QStringLiteral("Settings could not be saved to \"%1\": %2. Tavora keeps your changes until it closes.")
                   .arg(shown, Reason));
    return false;
  };
  QDir().mkpath(QFileInfo(FFileName).absolutePath());

  // Another program writing the same file waits here, so that neither
  // writes over what the other has just written.
  QLockFile lock(FFileName + QStringLiteral(".lock"));
  lock.setStaleLockTime(kStaleLockTime);
  if (!lock.tryLock(LockTimeout())) {
    switch (lock.error()) {
      case QLockFile::LockFailedError: return failed(QStringLiteral("another program is saving its settings there"));
      case QLockFile::PermissionError: return failed(QStringLiteral("the folder cannot be written"));
      default: return failed(QStringLiteral("the file cannot be locked"));
    }
  }

  // The file as it is now, with this instance's changes. What a file holds
  // beyond what could be read would be lost: it is left as it is.
  TText merged;
  if (!ReadFile(FFileName, merged)) {
    FReadWhole = false;
    ReportOnce(QStringLiteral("The settings file \"%1\" could not be read whole, so it is left as it is. "
                              "Tavora keeps your changes until it closes.")
                   .arg(shown));
    return false;
  }
  for (const TChange& change : FChanges) Apply(merged, change);

  QSaveFile file(FFileName);
  // Unbuffered: a buffered save file that fails while flushing its buffer
  // still puts the cut file in place of the old one.
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  if (ok) {
    const QByteArray content = merged.Content();
    ok = file.write(content) == content.size();
    if (!ok) file.cancelWriting();
    ok = file.commit() && ok;  // drops the temporary file unless all went well
  }
  if (!ok) return failed(file.errorString());
  FText = std::move(merged);
  FChanges.clear();
  FReadWhole = true;
  FUnsaved = false;
  FReported = false;
  if (FWriteTimer) FWriteTimer->stop();
  HeldBack().remove(this);
  return true;
}

void TIniFile::ReportOnce(const QString& Message) {
  if (FReported || FQuiet) return;
  FReported = true;
  Dialogs::MessageDlg(Message, mtWarning, mbOK);
}

// --- Conversions ---------------------------------------------------------------

bool IniTryStrToInt(const QString& S, int& Value) {
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  const QString t = S.trimmed();
  bool ok = false;
  const qlonglong v = integer.match(t).hasMatch() ? t.toLongLong(&ok) : 0;
  if (!ok || v < INT_MIN || v > INT_MAX) return false;
  Value = static_cast<int>(v);
  return true;
}

int IniStrToInt(const QString& S) {
  int value = 0;
  if (!IniTryStrToInt(S, value)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
  return value;
}

bool IniStrToBool(const QString& S) {
  static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
  const QString t = S.trimmed();
  if (number.match(t).hasMatch()) return t.toDouble() != 0;
  if (SameName(t, QStringLiteral("true"))) return true;
  if (SameName(t, QStringLiteral("false"))) return false;
  throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(S));
}

// --- The settings helpers --------------------------------------------------------

QString IniReadString(TIniFile& Ini, const QString& Section, const QString& Key, const QString& Default) {
  const QString value = Ini.ReadString(Section, Key, QString());
  if (!value.isEmpty()) return value;
  Ini.WriteString(Section, Key, Default);
  return Default;
}

bool IniReadBool(TIniFile& Ini, const QString& Section, const QString& Key, bool Default) {
  return IniStrToBool(IniReadString(Ini, Section, Key, Default ? QStringLiteral("-1") : QStringLiteral("0")));
}

int IniReadInteger(TIniFile& Ini, const QString& Section, const QString& Key, int Default) {
  return IniStrToInt(IniReadString(Ini, Section, Key, QString::number(Default)));
}

namespace {

QMetaProperty PropertyOf(const QObject* Component, const QString& PropName) {
  if (!Component) throw Exception(QStringLiteral("Component must be defined"));
  const QMetaObject* meta = Component->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty p = meta->property(i);
    if (SameName(QString::fromLatin1(p.name()), PropName)) return p;
  }
  throw Exception(QStringLiteral("Property %1 does not exist").arg(PropName));
}

QString KeyOr(const QString& Key, const QMetaProperty& P) {
  return Key.isEmpty() ? QString::fromLatin1(P.name()) : Key;
}

int OrdinalOf(const QObject* Component, const QMetaProperty& P) {
  const QVariant v = P.read(Component);
  if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? 1 : 0;
  bool ok = false;
  const int value = v.toInt(&ok);
  if (!ok && !P.isEnumType())
    throw Exception(QStringLiteral("Property %1 is not an ordinal property").arg(QString::fromLatin1(P.name())));
  return value;
}

void SetValue(QObject* Component, const QMetaProperty& P, const QVariant& Value) {
  if (!P.isWritable() || !P.write(Component, Value))
    throw Exception(QStringLiteral("Property %1 cannot be set").arg(QString::fromLatin1(P.name())));
}

void SetOrdinal(QObject* Component, const QMetaProperty& P, int Value) {
  if (P.metaType().id() == QMetaType::Bool)
    SetValue(Component, P, QVariant(Value != 0));
  else
    SetValue(Component, P, QVariant(Value));
}

QMetaEnum EnumOf(const QMetaProperty& P) {
  if (!P.isEnumType())
    throw Exception(QStringLiteral("Property %1 is not an enumeration").arg(QString::fromLatin1(P.name())));
  return P.enumerator();
}

}  // namespace

void IniReadOrdProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                    const QString& PropName) {
  const QMetaProperty p = PropertyOf(Component, PropName);
  const int current = OrdinalOf(Component, p);
  const int value = IniReadInteger(Ini, Section, KeyOr(Key, p), current);
  if (value != current) SetOrdinal(Component, p, value);
}

void IniWriteOrdProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                     const QString& PropName) {
  const QMetaProperty p = PropertyOf(Component, PropName);
  Ini.WriteInteger(Section, KeyOr(Key, p), OrdinalOf(Component, p));
}

void IniReadEnumProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                     const QString& PropName) {
  const QMetaProperty p = PropertyOf(Component, PropName);
  const QMetaEnum e = EnumOf(p);
  const int current = OrdinalOf(Component, p);
  const char* currentName = e.valueToKey(current);
  const QString name = IniReadString(Ini, Section, KeyOr(Key, p),
                                     currentName ? QString::fromLatin1(currentName) : QString::number(current));
  for (int i = 0; i < e.keyCount(); ++i)
    if (SameName(QString::fromLatin1(e.key(i)), name.trimmed())) {
      if (e.value(i) != current) SetOrdinal(Component, p, e.value(i));
      return;
    }
  throw EConvertError(QStringLiteral("Invalid property element: %1").arg(name));
}

void IniWriteEnumProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                      const QString& PropName) {
  const QMetaProperty p = PropertyOf(Component, PropName);
  const QMetaEnum e = EnumOf(p);
  const int current = OrdinalOf(Component, p);
  const char* name = e.valueToKey(current);
  Ini.WriteString(Section, KeyOr(Key, p), name ? QString::fromLatin1(name) : QString::number(current));
}

void IniReadStrProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                    const QString& PropName) {
  const QMetaProperty p = PropertyOf(Component, PropName);
  const QString current = p.read(Component).toString();
  const QString value = IniReadString(Ini, Section, KeyOr(Key, p), current);
  if (value != current) SetValue(Component, p, QVariant(value));
}

void IniWriteStrProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                     const QString& PropName) {
  const QMetaProperty p = PropertyOf(Component, PropName);
  Ini.WriteString(Section, KeyOr(Key, p), p.read(Component).toString());
}
