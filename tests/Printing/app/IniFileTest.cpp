/*
 * Checks TIniFile and its settings helpers by writing small files into a temporary folder, opening
 * them and comparing what reads back and what lands on disk byte for byte. A write goes to disk at
 * once unless an update bracket is open, changes only its own line, and quotes and escapes a value
 * only when the plain form would not read back. Files that cannot be read whole are never written
 * over, a failed save leaves the old file and no temporary file, and each case reports one warning
 * through TestDialogs. The last tests read and write QObject properties by name through the Qt
 * meta-object system.
 */
#include "platform/IniFile.h"

#include "Printing/document/PrintPreviewU.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
  // The recorded dialogs are cleared first because several tests count the warnings their own
  // files raised.
  IniFileTest() { TestDialogs().Clear(); }
  // Writes Data as the whole file under Name in the temporary folder and returns its path for
  // TIniFile to open.
  QString Make(const QByteArray& Data, const QString& Name = QStringLiteral("s.ini")) {
    const QString path = dir.filePath(Name);
    WriteWholeFile(path, Data);
    return path;
  }
  // Hidden files are listed too, so a temporary or backup file left beside s.ini would show in the
  // comparison.
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir dir;
};

}  // namespace

// Section and key names match regardless of case, blanks around a name are trimmed, and inner
// blanks count: " Units " finds Units, while "UseCanvasDraw" does not find "Use Canvas Draw".
TEST_F(IniFileTest, NamesMatchWithoutRegardToCaseAndKeepTheirInnerSpaces) {
  TIniFile ini(Make("; settings\n[Defaults]\n  Use Canvas Draw = 1 \nUnits=Inches\n[frmMain]\nShow Advanced=-1\n"));
  struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"defaults", "use canvas draw", "1"}, {"DEFAULTS", " Units ", "Inches"}, {"FRMMAIN", "show advanced", "-1"},
      {"Defaults", "UseCanvasDraw", "<none>"}, {"frmMain", "Units", "<none>"},
  };
  // The frmMain/Units case shows that a key is looked up only in its own section.
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("<none>")),
              QString::fromLatin1(c.expected))
        << c.section << "/" << c.key;
  // ReadSection gives the keys as spelled in the file, trimmed, in file order.
  EXPECT_EQ(ini.ReadSection(QStringLiteral("defaults")), (QStringList{"Use Canvas Draw", "Units"}));
}

// Keys that occur twice answer their first occurrence; a section that occurs
// twice is one section.
TEST_F(IniFileTest, TheFirstOccurrenceOfAKeyAnswers) {
  // [a] is the same section as [A] because names ignore case, so A holds four entries in order:
  // k=1, K=2, k=3, j=4.
  TIniFile ini(Make("[A]\nk=1\nK=2\n[B]\nk=b\n[a]\nk=3\nj=4\n"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("k"), QString()), QStringLiteral("1"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("j"), QString()), QStringLiteral("4"));
  // The repeated section is listed once, under its first spelling.
  EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "B"}));
  const auto values = ini.ReadSectionValues(QStringLiteral("A"));
  // ReadSectionValues keeps duplicate keys, so all four entries come back in file order even
  // though reads answer only the first.
  ASSERT_EQ(values.size(), 4);
  EXPECT_EQ(values[1].first + QLatin1Char('=') + values[1].second, QStringLiteral("K=2"));
  EXPECT_EQ(values[3].first + QLatin1Char('=') + values[3].second, QStringLiteral("j=4"));
}

// A write changes its own line only; new keys go after the last entry of
// their section, new sections at the end; the file's comments, blank lines,
// unknown lines and line breaks stay. What reaches the disk is the file in
// memory, and it reads back the same.
TEST_F(IniFileTest, AWriteChangesItsLineOnlyAndTheFileReadsBackWhole) {
  // CRLF line breaks, a comment, a blank line, a line with no '=' and a last line without a break
  // all have to come back unchanged.
  const QString path = Make(
      "; Tavora settings\r\n"
      "[Defaults]\r\n"
      "Units=Inches\r\n"
      "CentreOnPage=-1\r\n"
      "\r\n"
      "; the browser\r\n"
      "something without equals\r\n"
      "[frmMain]\r\n"
      "BrowserWidth=273");
  {
    TIniFile ini(path);
    // The existing Units line is found without regard to case and keeps its own spelling of the
    // key; only the value changes.
    ini.WriteString(QStringLiteral("DEFAULTS"), QStringLiteral("units"), QStringLiteral("Millimetres"));
    // A new key goes after the last entry of Defaults, so it lands before the blank line and the
    // comment that follow it.
    ini.WriteString(QStringLiteral("Defaults"), QStringLiteral("Use DDB"), QStringLiteral("0"));
    // Appending after BrowserWidth first gives that last line the line break it lacked, using the
    // file's CRLF.
    ini.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Left"), -4);
    // A section that does not exist is added at the end, after a blank line.
    ini.WriteBool(QStringLiteral("Dialogs"), QStringLiteral("Start-up Dialog"), false);
    // With no update bracket open each write has already reached the disk, so nothing is left
    // unsaved.
    EXPECT_FALSE(ini.Unsaved());
  }
  const QByteArray expected =
      "; Tavora settings\r\n"
      "[Defaults]\r\n"
      "Units=Millimetres\r\n"
      "CentreOnPage=-1\r\n"
      "Use DDB=0\r\n"
      "\r\n"
      "; the browser\r\n"
      "something without equals\r\n"
      "[frmMain]\r\n"
      "BrowserWidth=273\r\n"
      "Left=-4\r\n"
      "\r\n"
      "[Dialogs]\r\n"
      "Start-up Dialog=0\r\n";
  // The disk holds exactly the lines shown in memory, with CRLF kept on the new lines too.
  EXPECT_EQ(ReadWholeFile(path), expected);
  TIniFile again(path);
  // Content on a fresh instance gives back the bytes just read, so the file reads back whole.
  EXPECT_EQ(again.Content(), expected);
  EXPECT_EQ(again.ReadString(QStringLiteral("defaults"), QStringLiteral("Use DDB"), QString()), QStringLiteral("0"));
  EXPECT_EQ(again.ReadInteger(QStringLiteral("frmMain"), QStringLiteral("Left"), 0), -4);
  // Saving leaves no temporary or backup file beside s.ini.
  EXPECT_EQ(Files(), QStringList{"s.ini"});
  // No warning dialog was raised during these writes.
  EXPECT_TRUE(TestDialogs().Asked().isEmpty());
}

TEST_F(IniFileTest, AMissingFileIsCreatedByTheFirstWriteAndAnUnchangedValueIsNotWritten) {
  // The folder sub does not exist yet either.
  const QString path = dir.filePath(QStringLiteral("sub/new.ini"));
  TIniFile ini(path);
  // Opening a missing file creates nothing on disk.
  EXPECT_FALSE(QFile::exists(path));
  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
  // The first write creates folder and file; with no earlier line breaks to follow, LF is used.
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=v\n"));
  QFile::remove(path);
  // Same section and key in other case with the same value changes nothing in memory, so the
  // deleted file is not written again.
  ini.WriteString(QStringLiteral("s"), QStringLiteral("K"), QStringLiteral("v"));
  EXPECT_FALSE(QFile::exists(path));  // nothing changed, nothing written
}

TEST_F(IniFileTest, WritesInsideAnUpdateBracketReachTheDiskOnceAtItsEnd) {
  const QString path = Make("[S]\nk=old\n");
  {
    TIniFile ini(path);
    {
      // Brackets nest; only the end of the outermost one writes the file.
      TIniFile::TUpdateScope outer(ini);
      ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
      {
        TIniFile::TUpdateScope inner(ini);
        ini.WriteInteger(QStringLiteral("T"), QStringLiteral("n"), 7);
      }
      // The inner bracket has ended but the outer one is still open, so the disk still has the old
      // content.
      EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=old\n"));  // still held back
      EXPECT_TRUE(ini.Unsaved());
      // Reads answer from memory, so the held-back value is already visible.
      EXPECT_EQ(ini.ReadInteger(QStringLiteral("T"), QStringLiteral("n"), 0), 7);
    }
    // Both held-back writes reach the disk together, the new section after a blank line.
    EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=new\n\n[T]\nn=7\n"));
    // A file that goes while a bracket is open still keeps what was written.
    ini.BeginUpdate();
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("last"));
  }
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=last\n\n[T]\nn=7\n"));
}

// Names that would not read back are refused; a value with line breaks
// stays on one line, so it can never make keys or sections of its own.
TEST_F(IniFileTest, NamesThatWouldNotReadBackAreRefusedAndValuesStayOnOneLine) {
  // The refused writes below must leave these bytes untouched.
  const QByteArray before = "[S]\nk=v\n";
  const QString path = Make(before);
  TIniFile ini(path);
  // Each of these keys would read back as something else or not at all: empty, blank, containing
  // '=', looking like a section, starting a comment, or spanning two lines. Each throws EIniError.
  for (const char* key : {"", "  ", "a=b", "[T]", ";note", "two\nlines"})
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QString::fromLatin1(key), QStringLiteral("x")), EIniError)
        << key;
  // A section name containing ']' would end the header early, so it is refused too.
  EXPECT_THROW(ini.WriteString(QStringLiteral("a]b"), QStringLiteral("k"), QStringLiteral("x")), EIniError);
  EXPECT_EQ(ReadWholeFile(path), before);

  // The CR and LF in the value are written as \r and \n inside double quotes, so the line never
  // breaks.
  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("one\r\n[Evil]\nk=2"));
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=\"one\\r\\n[Evil]\\nk=2\"\n"));
  TIniFile again(path);
  EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
            QStringLiteral("one\r\n[Evil]\nk=2"));
  // The [Evil] text stays inside the value and creates no section on reading back.
  EXPECT_FALSE(again.SectionExists(QStringLiteral("Evil")));
  EXPECT_EQ(again.ReadSection(QStringLiteral("S")), QStringList{"k"});
}

// Whatever a value holds, another program start reads it back as written:
// blanks at either end, line breaks, quotes and backslashes. Values the
// plain form keeps are written plainly, as they always were.
TEST_F(IniFileTest, AValueReadsBackExactlyAfterARestart) {
  // Each case pairs a value with the exact line the file must hold. A value is quoted only when
  // blanks at its ends or line breaks would not survive the plain form; inside quotes backslashes
  // are doubled, outside they stay as they are.
  struct {
    const char* name;
    QString value;
    QByteArray line;  // as the file holds it
  } cases[] = {
      {"plain", "/home/me/Pictures", "k=/home/me/Pictures"},
      {"inner blanks", "a  b", "k=a  b"},
      {"empty", "", "k="},
      {"trailing blank", "/home/me/trail ", "k=\"/home/me/trail \""},
      {"leading blank", " /lead", "k=\" /lead\""},
      {"only blanks", "   ", "k=\"   \""},
      {"tab at the end", "x\t", "k=\"x\t\""},
      {"no-break space at the end", QStringLiteral("x\u00a0"), "k=\"x\xc2\xa0\""},
      {"line feed", "two\nlines", "k=\"two\\nlines\""},
      {"carriage return and line feed", "a\r\nb", "k=\"a\\r\\nb\""},
      {"final line break", "end\n", "k=\"end\\n\""},
      {"backslashes, kept plain", "C:\\new\\n", "k=C:\\new\\n"},
      {"backslashes with a blank", "C:\\new\\n ", "k=\"C:\\\\new\\\\n \""},
      {"quotes at both ends", "\"quoted\"", "k=\"\"quoted\"\""},
      {"one quote", "\"", "k=\""},
      {"inner quotes", "say \"hi\" now", "k=say \"hi\" now"},
      {"semicolon and equals", ";x=y", "k=;x=y"},
  };
  // One file name is reused, removed before each case, so each case starts from a missing file.
  for (const auto& c : cases) {
    const QString path = dir.filePath(QStringLiteral("restart.ini"));
    QFile::remove(path);
    {
      TIniFile ini(path);
      ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), c.value);
      // A second key after k shows that the quoted line does not run into the next one.
      ini.WriteString(QStringLiteral("S"), QStringLiteral("after"), QStringLiteral("1"));
      // The value reads back from memory before the instance goes away.
      EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("<none>")), c.value) << c.name;
    }
    // The whole file is compared, so the quoting of k and the plain after=1 are both checked.
    EXPECT_EQ(ReadWholeFile(path), "[S]\n" + c.line + "\nafter=1\n") << c.name;
    TIniFile again(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("<none>")), c.value) << c.name;
    EXPECT_EQ(again.ReadSection(QStringLiteral("S")), (QStringList{"k", "after"})) << c.name;
    // Written again unchanged, the file stays as it is.
    again.WriteString(QStringLiteral("S"), QStringLiteral("k"), c.value);
    EXPECT_EQ(again.Content(), "[S]\n" + c.line + "\nafter=1\n") << c.name;
  }
}

// Files written before values were quoted, and files written by hand, read
// as the classic INI readers read them: the blanks around a value go, a
// value in double quotes loses them, and only inside them are escapes read.
TEST_F(IniFileTest, ValuesOfTheOldAndTheNewFormRead) {
  // Hand-written lines: blanks around values, unbalanced quotes, escapes and an unknown escape.
  const QString path = Make(
      "[S]\n"
      "plain=  /home/me/Pictures  \n"
      "backslashes=C:\\new\\temp\n"
      "inner=say \"hi\"\n"
      "opening=\"open\n"
      "quoted= \"/home/me/trail \" \n"
      "escapes=\"a\\nb\\r\\\\c\"\n"
      "unknown=\"a\\tb\\\"\n"
      "empty=\"\"\n"
      "quote=\"\n"
      "number=\"42\"\n");
  // Outside double quotes a value is only trimmed, so backslashes and a lone opening quote stay
  // literal.
  TIniFile ini(path);
  struct {
    const char* key;
    QString expected;
  } cases[] = {
      {"plain", "/home/me/Pictures"},
      {"backslashes", "C:\\new\\temp"},
      {"inner", "say \"hi\""},
      {"opening", "\"open"},
      {"quoted", "/home/me/trail "},
      {"escapes", "a\nb\r\\c"},
      {"unknown", "a\\tb\\"},
      {"empty", ""},
      {"quote", "\""},
      {"number", "42"},
  };
  // quoted loses its outer blanks first and then its quotes, keeping the blank inside; escapes
  // reads \n, \r and \\; unknown keeps \t as two characters and the closing quote still ends the
  // value.
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QString::fromLatin1(c.key), QStringLiteral("<none>")), c.expected)
        << c.key;
  // ReadInteger sees the value after its quotes are removed, so "42" reads as 42.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("number"), 0), 42);
  // An empty quoted value counts as empty for the helpers: the default.
  EXPECT_EQ(IniReadString(ini, QStringLiteral("S"), QStringLiteral("empty"), QStringLiteral("d")), QStringLiteral("d"));
}

// Files that are not settings files are read for what they hold, and given
// back byte for byte when nothing is written.
TEST_F(IniFileTest, FilesThatAreNotTextAreReadForWhatTheyHold) {
  // Each case holds raw bytes, the entry to look up and the value expected.
  struct {
    const char* name;
    QByteArray data;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"binary bytes", QByteArray("\x00\x01\xff[S]\x00\n[S]\nk=v\n\x00j=\xfe\xfe", 21), "S", "k", "v"},
      {"invalid UTF-8", "[S]\nk=caf\xe9\n\xc3(=1\n", "S", "k", "caf\xef\xbf\xbd"},
      {"lines without =", "[S]\nno equals here\n=empty key\nk=v\n", "S", "k", "v"},
      {"byte order mark", "\xef\xbb\xbf[S]\nk=v\n", "S", "k", "v"},
      {"carriage returns only", "[S]\rk=v\r[T]\rj=w", "S", "k", "<none>"},
      {"no final line break", "[S]\nk=v", "S", "k", "v"},
      {"unclosed section", "[S\nk=v\n", "S", "k", "<none>"},
      {"entries before any section", "k=v\n[S]\n", "", "k", "<none>"},
      {"empty", "", "S", "k", "<none>"},
  };
  for (const auto& c : cases) {
    TIniFile ini(Make(c.data));
    EXPECT_EQ(ini.ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("<none>")),
              QString::fromUtf8(c.expected))
        << c.name;
    // Nothing was written, so Content gives back the file byte for byte, whatever it holds.
    EXPECT_EQ(ini.Content(), c.data) << c.name;
    // All these files are within the size limit, so each counts as read whole.
    EXPECT_TRUE(ini.ReadWhole()) << c.name;
  }
}

// A file larger than the program reads, or one it cannot read, is read for
// what it holds and never written over: the program goes on with its
// values in memory and says so once.
TEST_F(IniFileTest, AFileNotReadWholeIsNeverWrittenOver) {
  // SetMaxFileSize returns the limit in force, so it can be put back; 64 bytes is far below the
  // 200-byte line.
  const qint64 previous = TIniFile::SetMaxFileSize(64);
  const QByteArray big = "[S]\nk=v\n" + QByteArray(200, 'x') + "\n[T]\nj=w\n";
  const QString path = Make(big);
  {
    TIniFile ini(path);
    // The file is longer than the limit, so it is not read whole.
    EXPECT_FALSE(ini.ReadWhole());
    // The part within the limit is still read: [S] with k=v.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("v"));
    // [T] lies beyond the limit and is not seen.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("T")));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("changed"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("m"), QStringLiteral("added"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("changed"));
    // The writes stay in memory and the file is never written over, so the instance stays unsaved.
    EXPECT_TRUE(ini.Unsaved());
  }
  // The limit is global, so it is put back here for the tests that follow.
  TIniFile::SetMaxFileSize(previous);
  EXPECT_EQ(ReadWholeFile(path), big);

  // A folder named like a settings file cannot be read as one.
  QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
  TIniFile folder(dir.filePath(QStringLiteral("folder.ini")));
  // A folder cannot be read as a file, so it counts as not read whole and is never written over.
  EXPECT_FALSE(folder.ReadWhole());
  folder.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
  EXPECT_EQ(folder.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("v"));

  // Two files not read whole give two warnings, even though each file took writes.
  ASSERT_EQ(TestDialogs().Asked().size(), 2);  // one per file, not one per write
  EXPECT_TRUE(TestDialogs().Asked()[0].Text.contains(QLatin1String("could not be read whole")));
  EXPECT_EQ(TestDialogs().Asked()[0].DlgType, mtWarning);
}

// A disk that refuses the write half-way leaves the previous file whole and
// no temporary file behind; the values stay in memory, the user hears of it
// once, and the next write that succeeds brings the file up to date.
TEST_F(IniFileTest, AWriteThatFailsHalfWayLeavesTheFileWholeAndTellsOnce) {
  // About forty lines of around forty bytes, so a cut at half the size falls in the middle of the
  // file.
  QByteArray before = "; settings\n[S]\n";
  for (int i = 0; i < 40; ++i) before += "key" + QByteArray::number(i) + "=" + QByteArray(30, 'a' + i % 26) + "\n";
  const QString path = Make(before);
  TIniFile ini(path);

  // RLIMIT_FSIZE caps the size of a file this process may write; going past it raises SIGXFSZ,
  // which is ignored here so the write fails with an error instead of ending the process.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Half the old size, so writing the complete new file must fail part-way.
  small.rlim_cur = static_cast<rlim_t>(before.size() / 2);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Two writes fail here, and the single dialog checked below shows the user hears of it once.
  ini.WriteString(QStringLiteral("S"), QStringLiteral("key3"), QStringLiteral("changed"));
  ini.WriteString(QStringLiteral("T"), QStringLiteral("new"), QStringLiteral("value"));
  // The state is captured while the limit is in force, before it is lifted again.
  const bool unsaved = ini.Unsaved();
  const QByteArray during = ReadWholeFile(path);
  const QStringList filesDuring = Files();
  // The old limit and signal handler are put back before any expectation is checked.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  EXPECT_TRUE(unsaved);
  // The file on disk is still the old one, with nothing half-written in it.
  EXPECT_EQ(during, before);
  // No temporary file is left behind from the failed save.
  EXPECT_EQ(filesDuring, QStringList{"s.ini"});
  EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("KEY3"), QString()), QStringLiteral("changed"));
  ASSERT_EQ(TestDialogs().Asked().size(), 1);
  EXPECT_TRUE(TestDialogs().Asked()[0].Text.startsWith(QStringLiteral("Settings could not be saved to")));

  // This write succeeds and brings along the held values, key3 and the new section T.
  ini.WriteString(QStringLiteral("S"), QStringLiteral("key4"), QStringLiteral("later"));
  EXPECT_FALSE(ini.Unsaved());
  TIniFile again(path);
  EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("key3"), QString()), QStringLiteral("changed"));
  EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("key4"), QString()), QStringLiteral("later"));
  EXPECT_EQ(again.ReadString(QStringLiteral("T"), QStringLiteral("new"), QString()), QStringLiteral("value"));
  // key39 is untouched: 'a' + 39 % 26 = 'a' + 13 = 'n', thirty times.
  EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("key39"), QString()), QString(30, QLatin1Char('n')));
}

// Open hands out one shared instance for one file.
TEST_F(IniFileTest, EveryoneWhoOpensAFileSharesItsValues) {
  const QString path = Make("[S]\nk=1\n");
  auto first = TIniFile::Open(path);
  // The path goes through "/./" but resolves to the same file, so the same instance comes back.
  auto second = TIniFile::Open(dir.path() + QStringLiteral("/./s.ini"));
  EXPECT_EQ(first.get(), second.get());
  // A write through one holder is seen at once through the other.
  first->WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
  EXPECT_EQ(second->ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("2"));
  // Once every holder has let go, the next Open below reads the disk again and sees k=3.
  first.reset();
  second.reset();
  WriteWholeFile(path, "[S]\nk=3\n");
  EXPECT_EQ(TIniFile::Open(path)->ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
            QStringLiteral("3"));
}

// DeleteKey and EraseSection reach every occurrence of a section, whatever its case.
TEST_F(IniFileTest, EraseSectionAndDeleteKeyRemoveEveryOccurrence) {
  const QString path = Make("[A]\nk=1\nj=2\n[B]\nk=3\n[a]\nK=4\n");
  TIniFile ini(path);
  ini.DeleteKey(QStringLiteral("a"), QStringLiteral("k"));
  // k and K went from both A blocks; the empty [a] header stays.
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[A]\nj=2\n[B]\nk=3\n[a]\n"));
  ini.EraseSection(QStringLiteral("A"));
  // Both A blocks go, headers included, and B stays whole.
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[B]\nk=3\n"));
}

// --- The settings helpers --------------------------------------------------------

namespace {

// Picks which helper one table row runs.
enum class THelper { String, Bool, Integer };

struct THelperCase {
  const char* name;
  // Without a stored line the file holds only the [S] header.
  const char* stored;  // the line under [S], nullptr: no key
  THelper helper;
  // Bool reads "1" as true and anything else as false; Integer converts with toInt.
  const char* defaultText;  // String: the default; Bool: "1"/"0"; Integer: a number
  const char* result;       // the answer as text, or the message of the error
  const char* fileAfter;    // the line under [S] afterwards
};

// Runs one helper on S/k and gives its answer as text, so one table can check all three; a
// conversion error gives its message instead.
QString RunHelper(TIniFile& Ini, const THelperCase& C) {
  const QString def = QString::fromLatin1(C.defaultText);
  try {
    switch (C.helper) {
      case THelper::String: return IniReadString(Ini, QStringLiteral("S"), QStringLiteral("k"), def);
      case THelper::Bool:
        // Only "1" gives a true default.
        return IniReadBool(Ini, QStringLiteral("S"), QStringLiteral("k"), def == QLatin1String("1"))
                   ? QStringLiteral("true")
                   : QStringLiteral("false");
      // A defaultText that is no number converts to 0 here.
      case THelper::Integer: return QString::number(IniReadInteger(Ini, QStringLiteral("S"), QStringLiteral("k"), def.toInt()));
    }
  } catch (const EConvertError& e) {
    return e.Message();
  }
  // Reached only for a value outside the three helpers.
  return QString();
}

}  // namespace

// A missing or empty value gives the default and writes it back; booleans
// written back are "-1" and "0"; a value that does not convert is an error
// for the caller and stays in the file.
TEST_F(IniFileTest, TheHelpersWriteTheDefaultBackForAMissingOrEmptyValue) {
  // Helpers write back only what they filled in from the default; a stored value, read or refused,
  // stays as it was. Blanks count as empty, so "k=   " takes the default and is rewritten.
  const THelperCase cases[] = {
      {"missing string", nullptr, THelper::String, "def", "def", "k=def"},
      {"empty string", "k=", THelper::String, "def", "def", "k=def"},
      {"blank string", "k=   ", THelper::String, "def", "def", "k=def"},
      {"stored string", "k=value", THelper::String, "def", "value", "k=value"},
      {"missing true", nullptr, THelper::Bool, "1", "true", "k=-1"},
      {"missing false", nullptr, THelper::Bool, "0", "false", "k=0"},
      {"empty bool", "k=", THelper::Bool, "1", "true", "k=-1"},
      {"bool word", "k=FALSE", THelper::Bool, "1", "false", "k=FALSE"},
      {"bool word true", "k=True", THelper::Bool, "0", "true", "k=True"},
      {"bool number", "k=2", THelper::Bool, "0", "true", "k=2"},
      {"bool zero", "k=0", THelper::Bool, "1", "false", "k=0"},
      {"bool other text", "k=yes", THelper::Bool, "1", "'yes' is not a valid boolean value", "k=yes"},
      {"missing integer", nullptr, THelper::Integer, "42", "42", "k=42"},
      {"negative integer", "k= -7 ", THelper::Integer, "1", "-7", "k= -7 "},
      {"integer with text", "k=12abc", THelper::Integer, "1", "'12abc' is not a valid integer value", "k=12abc"},
      {"integer too large", "k=4294967296", THelper::Integer, "1", "'4294967296' is not a valid integer value",
       "k=4294967296"},
  };
  // Each case gets a new h.ini, so the file afterwards reflects one helper call only.
  for (const THelperCase& c : cases) {
    // Only the [S] header when the key is missing.
    const QByteArray before = c.stored ? QByteArray("[S]\n") + c.stored + "\n" : QByteArray("[S]\n");
    const QString path = Make(before, QStringLiteral("h.ini"));
    TIniFile ini(path);
    EXPECT_EQ(RunHelper(ini, c), QString::fromLatin1(c.result)) << c.name;
    // The stored line is compared byte for byte, so "k= -7 " stays with its blanks.
    EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\n") + c.fileAfter + "\n") << c.name;
  }
}

// Plain reads do not throw and write nothing; text that does not convert gives the default.
TEST_F(IniFileTest, PlainReadsTakeTheDefaultForTextThatIsNoNumber) {
  TIniFile ini(Make("[S]\na=abc\nb=5\nc=0\nd=\n"));
  const QString s = QStringLiteral("S");
  // "abc" is no number, so the default comes back both times.
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("a"), true));
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("a"), false));
  // Any number other than 0 reads as true.
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("b"), false));
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("c"), true));
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("a"), 9), 9);
  // An empty value is no number either.
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("d"), 9), 9);
  // Unlike IniReadString, ReadString gives the empty value itself, since the key is present.
  EXPECT_EQ(ini.ReadString(s, QStringLiteral("d"), QStringLiteral("x")), QString());  // present, empty
}

namespace {

// A QObject whose four properties the helpers find through the meta-object; Sets counts setter
// calls to show whether a helper assigned a property.
class TOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Count READ Count WRITE SetCount)
  Q_PROPERTY(bool Visible READ IsVisible WRITE SetVisible)
  Q_PROPERTY(TMode Mode READ Mode WRITE SetMode)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
  // Q_ENUM registers the names, so Mode is stored and read as mdFirst, mdSecond or mdThird.
  enum TMode { mdFirst, mdSecond, mdThird };
  Q_ENUM(TMode)

  int Count() const { return FCount; }
  // The comma operator stores the value and counts the call in one statement.
  void SetCount(int V) { FCount = V, ++Sets; }
  bool IsVisible() const { return FVisible; }
  void SetVisible(bool V) { FVisible = V, ++Sets; }
  TMode Mode() const { return FMode; }
  void SetMode(TMode V) { FMode = V, ++Sets; }
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& V) { FCaption = V, ++Sets; }

  // Counts every setter call, and is public so tests can check it.
  int Sets = 0;

private:
  // These starting values are what gets written for the missing section Q below.
  int FCount = 4;
  bool FVisible = true;
  TMode FMode = mdSecond;
  QString FCaption = QStringLiteral("Tavora");
};

}  // namespace

// Properties are read by name: a missing key is written with the
// property's value and leaves it alone; a stored value that differs is set.
TEST_F(IniFileTest, PropertiesAreReadAndWrittenByName) {
  // Count equals the property's value; visible is spelled in lower case; Mode is stored under the
  // key MyMode with a lower-case name.
  const QString path = Make("[P]\nCount=4\nvisible=0\nMyMode=mdthird\nCaption=Hello\n");
  TIniFile ini(path);
  TOptions o;
  const QString p = QStringLiteral("P");
  // An empty key name means the property name is used as the key.
  IniReadOrdProp(ini, p, &o, QString(), QStringLiteral("Count"));
  // The stored 4 equals the property's value, so its setter is not called.
  EXPECT_EQ(o.Sets, 0);  // same value: not set
  IniReadOrdProp(ini, p, &o, QString(), QStringLiteral("Visible"));
  EXPECT_FALSE(o.IsVisible());
  // mdthird is matched to mdThird without regard to case.
  IniReadEnumProp(ini, p, &o, QStringLiteral("MyMode"), QStringLiteral("Mode"));
  EXPECT_EQ(o.Mode(), TOptions::mdThird);
  // The property name itself is found here in lower case.
  IniReadStrProp(ini, p, &o, QString(), QStringLiteral("caption"));
  EXPECT_EQ(o.Caption(), QStringLiteral("Hello"));
  // Visible, Mode and Caption each took one setter call.
  EXPECT_EQ(o.Sets, 3);

  TOptions fresh;
  // Section Q is missing, so each helper writes the property's value and sets nothing; the boolean
  // is written as 1.
  IniReadOrdProp(ini, QStringLiteral("Q"), &fresh, QString(), QStringLiteral("Visible"));
  IniReadEnumProp(ini, QStringLiteral("Q"), &fresh, QString(), QStringLiteral("Mode"));
  // The value is written under the key Title, not Caption.
  IniReadStrProp(ini, QStringLiteral("Q"), &fresh, QStringLiteral("Title"), QStringLiteral("Caption"));
  EXPECT_EQ(fresh.Sets, 0);
  o.SetCount(11);
  // Count=11 replaces its own line; Mode has no line under its own name, so a new one is added,
  // and Caption is unchanged.
  IniWriteOrdProp(ini, p, &o, QString(), QStringLiteral("Count"));
  IniWriteEnumProp(ini, p, &o, QString(), QStringLiteral("Mode"));
  IniWriteStrProp(ini, p, &o, QString(), QStringLiteral("Caption"));
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[P]\nCount=11\nvisible=0\nMyMode=mdthird\nCaption=Hello\nMode=mdThird\n"
                                      "\n[Q]\nVisible=1\nMode=mdSecond\nTitle=Tavora\n"));

  // mdFourth is no name of TMode, so the read below fails with EConvertError.
  ini.WriteString(p, QStringLiteral("Mode"), QStringLiteral("mdFourth"));
  EXPECT_EQ(MessageOf<EConvertError>([&] { IniReadEnumProp(ini, p, &o, QString(), QStringLiteral("Mode")); }),
            QStringLiteral("Invalid property element: mdFourth"));
  ini.WriteString(p, QStringLiteral("Count"), QStringLiteral("many"));
  EXPECT_EQ(MessageOf<EConvertError>([&] { IniReadOrdProp(ini, p, &o, QString(), QStringLiteral("Count")); }),
            QStringLiteral("'many' is not a valid integer value"));
  // The failed conversion leaves the property as it was.
  EXPECT_EQ(o.Count(), 11);
  // An unknown property name throws the base Exception, not EConvertError.
  EXPECT_EQ(MessageOf<Exception>([&] { IniReadOrdProp(ini, p, &o, QString(), QStringLiteral("Nope")); }),
            QStringLiteral("Property Nope does not exist"));
}

// The document's own enumeration of bitmap caching, by its value names.
TEST_F(IniFileTest, TheDocumentsBitmapCacheIsStoredByItsValueName) {
  // Stays in scope for the whole test, until the preview is done.
  TTestPrinterScope printer;
  QWidget form;
  // Owned by form, so it goes when form does.
  auto* doc = new TPrintPreview(&form, &form);
  const QString path = Make("[Defaults]\n");
  TIniFile ini(path);
  // No stored key, so the property's value is written under its value name.
  IniReadEnumProp(ini, QStringLiteral("Defaults"), doc, QString(), QStringLiteral("KeepBitmapsInMemory"));
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[Defaults]\nKeepBitmapsInMemory=bcCompressed\n"));
  ini.WriteString(QStringLiteral("Defaults"), QStringLiteral("KeepBitmapsInMemory"), QStringLiteral("bcUncompressed"));
  // The stored name is read back and set on the document.
  IniReadEnumProp(ini, QStringLiteral("Defaults"), doc, QString(), QStringLiteral("KeepBitmapsInMemory"));
  EXPECT_EQ(doc->KeepBitmapsInMemory(), PrintPreviewTypes::bcUncompressed);
  doc->SetDefaultThumbsAcross(7);
  // Writes 7; setting 3 afterwards proves the next read takes the value from the file.
  IniWriteOrdProp(ini, QStringLiteral("Defaults"), doc, QString(), QStringLiteral("DefaultThumbsAcross"));
  doc->SetDefaultThumbsAcross(3);
  IniReadOrdProp(ini, QStringLiteral("Defaults"), doc, QString(), QStringLiteral("DefaultThumbsAcross"));
  EXPECT_EQ(doc->DefaultThumbsAcross(), 7);
}

#include "IniFileTest.moc"
