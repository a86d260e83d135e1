#pragma once

// Our INI files: the settings file, the window geometry store, the read-only
// data and tip files.
//
// Standard syntax: "[Section]" lines and "Key=Value" lines, ";" comments.
// Section and key names are matched without regard to case; keys are
// trimmed of surrounding blanks and keep their inner spaces.
//
// A value reads back exactly as it was written. One that the plain form
// would change (blanks at either end, a line break, or double quotes at both
// ends) is written in double quotes, with "\\", "\n" and "\r" inside for a
// backslash, a line feed and a carriage return; every other value is written
// as it is. Reading takes the text after "=" without the blanks around it;
// a text in double quotes loses them (as with the classic INI readers) and
// its escapes are read. Files written before values were quoted read as
// they always did, but for values in double quotes.
//
// The file is held in memory as it was read: its order, its comments, its
// blank lines, lines without "=", line breaks and bytes that are not text
// all stay as they are, and only the lines a write touches change. A key
// that occurs twice answers its first occurrence.
//
// Every write of a writable file reaches the disk atomically (a temporary
// file in the same folder, then a rename): a crash or a full disk leaves the
// previous file whole. It reaches it at once, unless the file has a write
// delay (below), as the program's settings file has. When the disk refuses, the program
// goes on with the values in memory; the user is told once (a message box
// through Dialogs) and later writes try again. A file that could not be read
// whole (unreadable, or larger than MaxFileSize) is read for what it holds
// and never written over.
//
// Several programs may keep their settings in one file. A write takes only
// the changes of this instance (the keys it wrote or deleted, the sections
// it erased) to the disk: under a lock file beside the file ("<file>.lock")
// it reads the file as it is at that moment, applies those changes to it,
// keeps everything else (other programs' keys, comments, order) and writes
// the result, which becomes the file in memory. Reads answer from memory and
// see other programs' changes after the next write. A lock left by a
// program that died is taken over; a lock held longer than a few seconds
// counts as left behind.

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QObject;
class QTimer;

// A name or section that cannot be stored in an INI file.
class EIniError : public Exception {
public:
  using Exception::Exception;
};

class TIniFile {
public:
  // Reads the file (a missing file is an empty one). A read-only file is
  // never written: writes change the values in memory only.
  explicit TIniFile(const QString& FileName, bool ReadOnly = false);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  // The one open instance of a file for the whole program: everyone who
  // opens the same path (the settings file and the main window's geometry
  // store, the tips) shares its values. The file stays open while anyone
  // holds it.
  static std::shared_ptr<TIniFile> Open(const QString& FileName, bool ReadOnly = false);

  const QString& FileName() const { return FFileName; }
  bool ReadOnly() const { return FReadOnly; }

  // --- Reading ---------------------------------------------------------------
  // The value of the key; Default when the key is missing (a key present
  // with an empty value answers the empty text).
  QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
  // A decimal integer; Default when the key is missing or its text is not
  // an integer.
  int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
  // Any integer other than 0 is true; a text that is not an integer gives
  // Default.
  bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;

  bool SectionExists(const QString& Section) const;
  bool ValueExists(const QString& Section, const QString& Ident) const;
  // The section names, in file order, each once.
  QStringList ReadSections() const;
  // The key names of a section, in file order.
  QStringList ReadSection(const QString& Section) const;
  // Every key=value line of a section, in file order.
  QList<QPair<QString, QString>> ReadSectionValues(const QString& Section) const;

  // --- Writing ---------------------------------------------------------------
  // Replaces the value of the first occurrence of the key, or adds the key
  // after the last entry of the section (a missing section is added at the
  // end). The value is kept whole (see above). Fails with EIniError
  // for a key that could not be read back (empty, holding "=" or a line
  // break, starting with "[" or ";") or a section holding "]" or a line
  // break.
  void WriteString(const QString& Section, const QString& Ident, const QString& Value);
  void WriteInteger(const QString& Section, const QString& Ident, int Value);
  // "1" and "0".
  void WriteBool(const QString& Section, const QString& Ident, bool Value);
  // Removes every line of the section, its header included.
  void EraseSection(const QString& Section);
  // Removes every occurrence of the key in the section.
  void DeleteKey(const QString& Section, const QString& Ident);

  // --- State -----------------------------------------------------------------
  // The bytes the file holds (or would hold, when writing failed).
  QByteArray Content() const;
  // False when the file exists but could not be read whole (when it was
  // opened, or at the last write).
  bool ReadWhole() const { return FReadWhole; }
  // True when the values in memory have not all reached the disk.
  bool Unsaved() const { return FUnsaved; }
  // Writes the file now when values are unsaved; answers whether the disk
  // holds what memory holds.
  bool UpdateFile();

  // Writes made between BeginUpdate and the matching EndUpdate reach the
  // disk once, at EndUpdate (brackets nest). For bursts of writes, such as
  // the defaults a first start writes back.
  void BeginUpdate() { ++FUpdateLock; }
  void EndUpdate();
  int UpdateLock() const { return FUpdateLock; }
  // --- Held-back writes ---------------------------------------------------------
  // With a write delay, writes made outside an update bracket are held back
  // and reach the disk together, Milliseconds after the first of them: a
  // burst of changes writes the file once. Reads answer the new values at
  // once, and so does every other instance opened on the file later in this
  // program. Nothing held back is lost: it is written when the delay is over,
  // when the program quits or its session ends (FlushAll), when it is ended
  // by exit(), and when the instance goes. 0 (the default) writes at once;
  // so does any instance while the program has no application object.
  static constexpr int SettingsWriteDelay = 300;  // the program's settings file
  void SetWriteDelay(int Milliseconds);
  int WriteDelay() const { return FWriteDelay; }
  // Writes what every instance holds back now. Quiet: a failure is not
  // shown to the user (the program is ending by a signal or by exit()).
  // Answers whether the disk holds everything.
  static bool FlushAll(bool Quiet = false);

  // BeginUpdate now, EndUpdate when it goes out of scope.
  class TUpdateScope {
  public:
    explicit TUpdateScope(TIniFile& Ini) : FIni(Ini) { FIni.BeginUpdate(); }
    ~TUpdateScope() { FIni.EndUpdate(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

  private:
    TIniFile& FIni;
  };

  // The largest file read (bytes); the rest of a larger file is left
  // unread. Answers the previous limit; 0 or less restores the default.
  static qint64 SetMaxFileSize(qint64 Bytes);
  static qint64 MaxFileSize();

  // How long a write waits for another program's lock (milliseconds)
  // before it fails and tries again at the next write. Answers the previous
  // wait; 0 or less restores the default.
  static int SetLockTimeout(int Milliseconds);
  static int LockTimeout();

private:
  struct TLine {
    QByteArray Text;  // as in the file, without the final line break
    QByteArray Eol;   // the line break after it ("" for the file's last line)
    QString Key;      // entries only: the trimmed key
    QString Value;    // entries only: the value as written (unquoted)
    bool Entry = false;
  };
  struct TSection {
    QString Name;
    TLine Header;
    std::vector<TLine> Lines;
  };
  // The lines of a file, with the index of its sections.
  struct TText {
    QByteArray DefaultEol = "\n";
    std::vector<TLine> Preamble;  // lines before the first section
    std::vector<TSection> Sections;
    QHash<QString, std::vector<int>> Index;  // case-folded name -> blocks in file order

    void Parse(const QByteArray& Data);
    void AddLine(TLine&& Line);
    void Reindex();
    const std::vector<int>* Blocks(const QString& Section) const;
    const TLine* Find(const QString& Section, const QString& Ident) const;
    // Each answers whether the text changed. Section, Ident and Value are
    // trimmed and checked by the caller.
    bool Write(const QString& Section, const QString& Ident, const QString& Value);
    bool Erase(const QString& Section);
    bool Delete(const QString& Section, const QString& Ident);
    QByteArray Content() const;
  };
  // A change of this instance that has not reached the disk yet.
  struct TChange {
    enum TKind { ckWrite, ckDelete, ckErase };
    TKind Kind = ckWrite;
    QString Section;
    QString Ident;
    QString Value;
  };

  // Reads the file into Text; answers whether it was read whole.
  static bool ReadFile(const QString& FileName, TText& Text);
  static void Apply(TText& Text, const TChange& Change);
  void Record(TChange&& Change);
  void Changed();
  void ScheduleWrite();
  bool Save(bool Quiet);
  void ReportOnce(const QString& Message);

  int FUpdateLock = 0;
  int FWriteDelay = 0;
  bool FQuiet = false;                // Save(true) runs: no message box
  std::unique_ptr<QTimer> FWriteTimer;  // made with the first held-back write
  QString FFileName;
  bool FReadOnly = false;
  bool FReadWhole = true;
  bool FUnsaved = false;
  bool FReported = false;
  TText FText;
  std::vector<TChange> FChanges;  // in the order made, one per key or section
};

// Names of the user's sizes, layouts and other entries of a settings file
// must read back as they were written: not empty (blanks around a name are
// not kept), not starting with "[" or ";", holding no "=" and no line
// break. IsSettingName tells whether a name, taken without the blanks
// around it, is such a name; SettingNameRule is the message that refuses
// one (TIniFile::WriteString fails with it).
bool IsSettingName(const QString& Name);
QString SettingNameRule(const QString& Name);

// --- The settings helpers ------------------------------------------------------
// Each reads with a default and writes the default back when the key is
// missing or empty, so that a settings file fills itself on first use.

// The value; when it is empty, Default is returned and written to the key.
QString IniReadString(TIniFile& Ini, const QString& Section, const QString& Key, const QString& Default);
// The default is written as "-1" or "0"; a number is true when it is not 0,
// "true" and "false" count in any case, any other text fails with
// EConvertError.
bool IniReadBool(TIniFile& Ini, const QString& Section, const QString& Key, bool Default);
// The default is written in decimal; a text that is not an integer fails
// with EConvertError.
int IniReadInteger(TIniFile& Ini, const QString& Section, const QString& Key, int Default);

// Published properties by name. Key defaults to the property's name when
// empty; the property's current value is the default, and it is set only
// when the value read differs. A property the component does not have
// fails with "Property <name> does not exist".
//
// Ordinal properties (integers, booleans, enumerations) as integers.
void IniReadOrdProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                    const QString& PropName);
void IniWriteOrdProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                     const QString& PropName);
// Enumeration properties by the value's name ("bcCompressed"); a name the
// enumeration does not have fails with EConvertError
// "Invalid property element: <name>".
void IniReadEnumProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                     const QString& PropName);
void IniWriteEnumProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                      const QString& PropName);
// Text properties.
void IniReadStrProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                    const QString& PropName);
void IniWriteStrProp(TIniFile& Ini, const QString& Section, QObject* Component, const QString& Key,
                     const QString& PropName);

// The conversions of the helpers above: "'<text>' is not a valid integer
// value", "'<text>' is not a valid boolean value".
int IniStrToInt(const QString& S);
// The same without failing: false (and Value unchanged) for a text that is
// not an integer. Tables of many values read this way.
bool IniTryStrToInt(const QString& S, int& Value);
bool IniStrToBool(const QString& S);
