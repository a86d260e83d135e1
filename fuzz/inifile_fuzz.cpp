// Reads arbitrary bytes as a settings file and as a data file, loads tables
// from every section, runs the settings helpers over every key, writes some
// keys (names and values taken from the input) and reads the written file
// again; then a second instance, opened on the file before all that (as a
// second program would be), writes keys of its own over it. Every input
// must end in success or in the settings layer's own errors, without
// crash, hang or unbounded allocation, and:
// - a file read and not written gives back its bytes unchanged;
// - after the writes, a fresh read finds every value written (by either
//   instance, the later one's where both wrote a key), and every key that
//   was not written with the value it had.

#include "Printing/app/modSharedU.h"
#include "Printing/printing/BandedPrintU.h"
#include "platform/IniFile.h"
#include "platform/Printer.h"
#include "platform/TestPrinter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Check(bool Ok, const char* What) {
  if (Ok) return;
  std::fprintf(stderr, "settings layer: %s\n", What);
  std::abort();
}

void Store(const QString& Path, const QByteArray& Data) {
  QFile f(Path);
  Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size(), "cannot write the input");
}

struct TWritten {
  QString Section;
  QString Key;
  QString Value;
};

bool SameKey(const TWritten& W, const QString& Section, const QString& Key) {
  return W.Section.trimmed().toCaseFolded() == Section.trimmed().toCaseFolded() &&
         QString::compare(W.Key.trimmed(), Key.trimmed(), Qt::CaseInsensitive) == 0;
}

QString Stored(QString Value) {
  Value.replace(QLatin1String("\r\n"), QLatin1String(" "));
  Value.replace(QLatin1Char('\r'), QLatin1Char(' '));
  Value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return Value.trimmed();
}

// Texts for the writes, cut from the input.
class TPicker {
public:
  explicit TPicker(const QByteArray& Data) : FData(Data) {}
  QString Text(int MaxLen) {
    if (FData.isEmpty()) return QString();
    const int len = Byte() % (MaxLen + 1);
    const qsizetype start = FPos % FData.size();
    FPos += len + 1;
    return QString::fromUtf8(FData.mid(start, len));
  }
  uint8_t Byte() { return FData.isEmpty() ? 0 : static_cast<uint8_t>(FData[FPos++ % FData.size()]); }

private:
  const QByteArray& FData;
  qsizetype FPos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Every write reaches the disk (and waits for it): a folder in memory
  // keeps the runs quick.
  static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                ? QStringLiteral("/dev/shm/tavora-fuzz-XXXXXX")
                                : QDir::tempPath() + QStringLiteral("/tavora-fuzz-XXXXXX"));
  QTemporaryDir* dir = &folder;
  static bool printer = (SetPrinter(std::make_unique<TTestPrinter>()), true);
  (void)printer;
  const QByteArray input(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  const QString settings = dir->filePath(QStringLiteral("tavora.ini"));
  const QString data = dir->filePath(QStringLiteral("tavora.data"));
  Store(settings, input);
  Store(data, input);

  // Read as it is.
  TIniFile before(settings);
  Check(before.Content() == input, "a file read gives back other bytes");
  TIniFile other(settings);
  const QStringList sections = before.ReadSections();

  TPicker pick(input);
  std::vector<TWritten> written;
  {
    TmodShared shared;
    shared.SetIniFileName(settings);
    shared.SetDataFileName(data);
    TIniFile& ini = shared.GetIniFile();

    // Tables from every section, replacing and appending.
    int n = 0;
    for (const QString& section : sections) {
      if (++n > 16) break;
      TArraySettings table;
      shared.LoadSettings(section, table, true, &ini);
      const qsizetype count = table.size();
      shared.LoadSettings(section, table, false);
      Check(table.size() == 2 * count, "append does not add the section");
      for (int i = 0; i < table.size(); ++i) {
        const TSetting& s = table[i];
        Check(s.Value.size() <= kMaxSettingLength, "value longer than a table keeps");
        int x = 0, y = 0;
        TmodShared::FindSetting(s.Name, table, x, y);
        Check(TmodShared::IndexOfValue(table, s.Value) <= i, "value lookup misses an entry");
        Check(TmodShared::IndexOfSize(table, s.X, s.Y) <= i, "size lookup misses an entry");
      }
      TArraySettings needed;
      try {
        shared.NeedSettings(section, needed);
        Check(count > 0, "an empty section answers entries");
      } catch (const EAssertionFailed&) {
        Check(count == 0, "a section with entries is missing");
      }
    }

    // The helpers over the keys of the first sections.
    n = 0;
    for (const QString& section : sections) {
      if (++n > 4) break;
      const QStringList keys = ini.ReadSection(section);
      for (int k = 0; k < keys.size() && k < 6; ++k) {
        try {
          Check(!IniReadString(ini, section, keys[k], QStringLiteral("default")).isEmpty(), "empty after default");
          (void)IniReadInteger(ini, section, keys[k], 7);
        } catch (const EConvertError&) {
        }
        try {
          (void)IniReadBool(ini, section, keys[k], true);
        } catch (const EConvertError&) {
        }
        (void)ini.ReadBool(section, keys[k], false);
        written.push_back({section, keys[k], ini.ReadString(section, keys[k], QString())});
      }
    }

    // The shared tables read from the input as data and settings file.
    try {
      (void)shared.GetCurrentUnits();
      QStringList units;
      shared.ListUnits(units);
      for (const QString& u : units) {
        (void)shared.GetUnitFactor(u);
        (void)shared.GetShortUnits(u);
      }
      (void)shared.GetSizes(true);
    } catch (const EAssertionFailed&) {
      // no [Units] in this data file
    }
    (void)shared.GetLayouts(true);
    try {
      (void)shared.GetShowDialog(QStringLiteral("Start-up Dialog"));
    } catch (const EConvertError&) {
      // a value that is no boolean: the caller's error
    }
    written.push_back({QStringLiteral("Dialogs"), QStringLiteral("Start-up Dialog"),
                       ini.ReadString(QStringLiteral("Dialogs"), QStringLiteral("Start-up Dialog"), QString())});

    // Writes of names and values taken from the input.
    for (int w = 0; w < 6; ++w) {
      QString section = pick.Text(12);
      if ((pick.Byte() & 1) && !sections.isEmpty()) section = sections[pick.Byte() % sections.size()];
      const QString key = pick.Text(12);
      const QString value = pick.Text(40);
      try {
        ini.WriteString(section, key, value);
        written.push_back({section, key, Stored(value)});
      } catch (const EIniError&) {
        // a name the file cannot hold
      }
    }
    Check(ini.UpdateFile(), "written file not on disk");
  }

  // The second instance writes over the first one's file: only its own
  // changes (a write of what it already holds changes nothing).
  for (int w = 0; w < 3; ++w) {
    QString section = pick.Text(12);
    if ((pick.Byte() & 1) && !sections.isEmpty()) section = sections[pick.Byte() % sections.size()];
    const QString key = pick.Text(12);
    const QString value = pick.Text(40);
    const QByteArray held = other.Content();
    try {
      other.WriteString(section, key, value);
      if (other.Content() != held) written.push_back({section, key, Stored(value)});
    } catch (const EIniError&) {
    }
  }
  Check(other.UpdateFile(), "second instance's file not on disk");

  // A fresh read finds the last value written for each key and every other
  // key as it was.
  TIniFile after(settings);
  for (size_t i = 0; i < written.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < written.size() && !later; ++j)
      later = SameKey(written[j], written[i].Section, written[i].Key);
    if (later) continue;
    const QString read = after.ReadString(written[i].Section, written[i].Key, QStringLiteral("<missing>"));
    if (read != written[i].Value)
      std::fprintf(stderr, "[%s] %s: wrote \"%s\", read \"%s\"\n", qPrintable(written[i].Section),
                   qPrintable(written[i].Key), qPrintable(written[i].Value), qPrintable(read));
    Check(read == written[i].Value, "a written value reads back otherwise");
  }
  int n = 0;
  for (const QString& section : sections) {
    if (++n > 16) break;
    for (const auto& kv : before.ReadSectionValues(section)) {
      bool touched = false;
      for (const TWritten& w : written) touched = touched || SameKey(w, section, kv.first);
      if (!touched)
        Check(after.ReadString(section, kv.first, QStringLiteral("<missing>")) ==
                  before.ReadString(section, kv.first, QString()),
              "a key not written changed");
    }
  }
  return 0;
}
