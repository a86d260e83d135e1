/*
 * Gives the program one shared module that opens the user settings file and the data file on first
 * use and builds the units, sizes and layouts tables from their sections. LoadSettings parses
 * "Name=Value" lines into TSetting entries, and NeedSettings loads a table only while it is empty,
 * so later lookups reuse it. The current unit and the cached sizes both depend on the Units table,
 * and the sizes are read from a section named after the current unit. Other parts record user
 * sizes, layouts and dialog choices in the settings file, and they choose pictures through the
 * single open-picture dialog made here.
 */
#include "Printing/app/modSharedU.h"

#include "Printing/app/OpenPictureDialogU.h"
#include "Printing/printing/PrinterSettingsU.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"

#include <QFileInfo>

// Set by the constructor and cleared by the destructor; code that runs without a module finds
// nullptr here.
TmodShared* modShared = nullptr;

namespace {

// An integer, or Default when the text is not one.
int StrToIntDef(const QString& S, int Default) {
  int value = Default;
  IniTryStrToInt(S, value);
  return value;
}

// The search ignores case and returns the first match. A missing name throws Exception, which
// FindSetting and FindSettingValue pass on to their callers.
int IndexOfName(const QString& Name, const TArraySettings& Settings) {
  for (int i = 0; i < Settings.size(); ++i)
    if (QString::compare(Settings[i].Name, Name, Qt::CaseInsensitive) == 0) return i;
  throw Exception(QStringLiteral("\"%1\" not found in array").arg(Name));
}

}  // namespace

QString CutSettingValue(const QString& Value) {
  if (Value.size() <= kMaxSettingLength) return Value;
  // The backward search starts at index kMaxSettingLength - 1, so the kept part is never longer
  // than the limit. Example: for a 70000-character value with its last ";" before the limit at
  // index 65530, the kept text is its first 65531 characters.
  const qsizetype part = Value.lastIndexOf(QLatin1Char(';'), kMaxSettingLength - 1);
  if (part >= 0) return Value.left(part + 1);
  QString cut = Value.left(kMaxSettingLength);
  // A trailing high surrogate would leave half a pair, so it is dropped and the text becomes
  // kMaxSettingLength - 1 characters long.
  if (cut.back().isHighSurrogate()) cut.chop(1);
  return cut;
}

// --- TImageList ----------------------------------------------------------------

TImageList::TImageList(QObject* AOwner, int AWidth, int AHeight) : QObject(AOwner), FSize(AWidth, AHeight) {}

int TImageList::Add(const QIcon& Icon) {
  FIcons.append(Icon);
  // The icon was appended, so its index is the new count minus one.
  return Count() - 1;
}

QIcon TImageList::Icon(int Index) const { return Index >= 0 && Index < Count() ? FIcons[Index] : QIcon(); }

// --- TmodShared ------------------------------------------------------------------

TmodShared::TmodShared(QObject* AOwner)
    : QObject(AOwner),
      imagesSmall(new TImageList(this, 16, 16)),
      imagesLarge(new TImageList(this, 32, 32)),
      FIniFileName(Paths::UserSettingsDir() + QLatin1Char('/') + Paths::ProgramBaseName() + QStringLiteral(".ini")),
      FDataFileName(Paths::ProgramFile(Paths::ProgramBaseName() + QStringLiteral(".data"))) {
  setObjectName(QStringLiteral("modShared"));
  imagesSmall->setObjectName(QStringLiteral("imagesSmall"));
  imagesLarge->setObjectName(QStringLiteral("imagesLarge"));
  // The most recently constructed module becomes the global one.
  modShared = this;
}

TmodShared::~TmodShared() {
  // An older module's destructor leaves a newer global alone.
  if (modShared == this) modShared = nullptr;
}

TIniFile& TmodShared::GetIniFile() {
  // The file name is read only here, so SetIniFileName has an effect only before the first call.
  if (!FIniFile) {
    FIniFile = TIniFile::Open(FIniFileName);
    // Writes are batched with this delay rather than reaching the disk one by one.
    FIniFile->SetWriteDelay(TIniFile::SettingsWriteDelay);
  }
  return *FIniFile;
}

TIniFile& TmodShared::GetDataFile() {
  // As with the settings file, SetDataFileName counts only before the first use.
  if (!FDataFile) FDataFile = TIniFile::Open(FDataFileName, true);
  return *FDataFile;
}

void TmodShared::LoadSettings(const QString& Section, TArraySettings& Settings, bool Replace, TIniFile* IniFile) {
  // A null IniFile means the data file.
  const auto lines = (IniFile ? *IniFile : GetDataFile()).ReadSectionValues(Section);
  // An empty or missing section returns before the resize, so even with Replace the array keeps
  // its old entries.
  if (lines.isEmpty()) return;
  // Replace writes from index 0 and drops the old entries through the resize; otherwise the new
  // entries go after the existing ones.
  const qsizetype start = Replace ? 0 : Settings.size();
  Settings.resize(start + lines.size());
  for (qsizetype i = 0; i < lines.size(); ++i) {
    TSetting& s = Settings[start + i];
    s.Name = lines[i].first;
    s.Value = CutSettingValue(lines[i].second);
    // Example: "210,297" gives X 210 and Y 297; "12" gives X 12 and Y -1; "a,b" gives -1 and -1.
    const qsizetype comma = s.Value.indexOf(QLatin1Char(','));
    s.X = StrToIntDef(comma < 0 ? s.Value : s.Value.left(comma), -1);
    s.Y = comma < 0 ? -1 : StrToIntDef(s.Value.mid(comma + 1), -1);
  }
}

void TmodShared::NeedSettings(const QString& Section, TArraySettings& Settings) {
  // A loaded table is never read again here, so later calls cost nothing.
  if (Settings.isEmpty()) LoadSettings(Section, Settings, true, &GetDataFile());
  if (Settings.isEmpty()) throw EAssertionFailed(QStringLiteral("Couldn't find type \"%1\" in .data file").arg(Section));
}

int TmodShared::GetUnitFactor(const QString& UnitName) {
  NeedSettings(QStringLiteral("Units"), FUnits);
  int x = 0, y = 0;
  // Only X is used; an unknown unit name throws through IndexOfName.
  FindSetting(UnitName, FUnits, x, y);
  return x;
}

QString TmodShared::GetCurrentUnits() {
  // Worked out once, then cached until SetCurrentUnits replaces it.
  if (!FCurrentUnitsKnown) {
    const QString stored = GetIniFile().ReadString(QStringLiteral("Defaults"), QStringLiteral("Units"), QString());
    NeedSettings(QStringLiteral("Units"), FUnits);
    // A name the units table no longer holds (an older data file, a hand
    // edit) would make every size and conversion fail: take the first unit.
    FCurrentUnits = FUnits.first().Name;
    for (const TSetting& unit : FUnits)
      if (QString::compare(unit.Name, stored, Qt::CaseInsensitive) == 0) {
        // The table's spelling is kept, not the stored one.
        FCurrentUnits = unit.Name;
        break;
      }
    FCurrentUnitsKnown = true;
  }
  return FCurrentUnits;
}

void TmodShared::SetCurrentUnits(const QString& Value) {
  // This comparison is exact, while GetCurrentUnits matches without regard to case. FSizes, built
  // from the old unit's section, is not cleared here; GetSizes(true) builds it again.
  if (FCurrentUnitsKnown && Value == FCurrentUnits) return;
  FCurrentUnits = Value;
  FCurrentUnitsKnown = true;
  GetIniFile().WriteString(QStringLiteral("Defaults"), QStringLiteral("Units"), Value);
}

QString TmodShared::GetShortUnits(const QString& UnitName) {
  // The unit name is also the default, so a unit without an abbreviation shows its full name.
  return GetDataFile().ReadString(QStringLiteral("Short Units"), UnitName, UnitName);
}

void TmodShared::ListUnits(QStringList& List) { ListSettings(QStringLiteral("Units"), FUnits, List); }

void TmodShared::ListSettings(const QString& Section, TArraySettings& Settings, QStringList& List) {
  NeedSettings(Section, Settings);
  // List is cleared after NeedSettings, so a failing load leaves it as it was.
  List.clear();
  AddSettingNames(List, Settings);
}

const TArraySettings& TmodShared::GetSizes(bool Reload) {
  if (Reload) FSizes.clear();
  if (FSizes.isEmpty()) {
    // The section name carries the current unit, so each unit has its own sizes (unit "mm" reads
    // [Sizes-mm]).
    LoadSettings(QStringLiteral("Sizes-") + GetCurrentUnits(), FSizes, true, &GetDataFile());
    // User sizes come after the data file's, so a lookup by name finds a data entry before a user
    // entry of the same name.
    LoadSettings(QStringLiteral("Sizes-User"), FSizes, false, &GetIniFile());
  }
  return FSizes;
}

const TArraySettings& TmodShared::GetLayouts(bool Reload) {
  if (Reload) FLayouts.clear();
  if (FLayouts.isEmpty()) {
    LoadSettings(QStringLiteral("Layouts"), FLayouts, true, &GetDataFile());
    // A paper code of 1 adds [Layouts-Letter] and a code of 9 adds [Layouts-A4]; any other code
    // adds neither.
    const int paper = CurrentPaperSize();
    if (paper == 1)
      LoadSettings(QStringLiteral("Layouts-Letter"), FLayouts, false, &GetDataFile());
    else if (paper == 9)
      LoadSettings(QStringLiteral("Layouts-A4"), FLayouts, false, &GetDataFile());
    LoadSettings(QStringLiteral("LayoutsUser"), FLayouts, false, &GetIniFile());
  }
  return FLayouts;
}

void TmodShared::FindSetting(const QString& Name, const TArraySettings& Settings, int& X, int& Y) {
  const TSetting& s = Settings[IndexOfName(Name, Settings)];
  X = s.X;
  Y = s.Y;
}

QString TmodShared::FindSettingValue(const QString& Name, const TArraySettings& Settings) {
  return Settings[IndexOfName(Name, Settings)].Value;
}

int TmodShared::IndexOfSize(const TArraySettings& Settings, int X, int Y) {
  for (int i = 0; i < Settings.size(); ++i)
    if (Settings[i].X == X && Settings[i].Y == Y) return i;
  return -1;
}

int TmodShared::IndexOfValue(const TArraySettings& Settings, const QString& Value) {
  for (int i = 0; i < Settings.size(); ++i)
    if (Settings[i].Value == Value) return i;
  return -1;
}

void TmodShared::AddSettingNames(QStringList& List, const TArraySettings& Settings) {
  for (const TSetting& s : Settings) List.append(s.Name);
}

void TmodShared::SaveUserSize(const QString& Name, int Width, int Height) {
  // Stored as "W,H", which LoadSettings later splits into X and Y.
  GetIniFile().WriteString(QStringLiteral("Sizes-User"), Name, QStringLiteral("%1,%2").arg(Width).arg(Height));
}

void TmodShared::SaveUserLayout(const QString& Name, const QString& LayoutText) {
  // CutSettingValue returns another text only when the layout exceeds kMaxSettingLength, and such
  // a layout would be cut on reading.
  if (CutSettingValue(LayoutText) != LayoutText)
    throw Exception(QStringLiteral("The layout \"%1\" has too many pictures to be saved.").arg(Name));
  GetIniFile().WriteString(QStringLiteral("LayoutsUser"), Name, LayoutText);
}

TOpenPictureDialog& TmodShared::OpenPictureDialog1() {
  // The dialog is created on the first use and kept for later calls.
  if (!FOpenPictureDialog) FOpenPictureDialog = std::make_unique<TOpenPictureDialog>();
  return *FOpenPictureDialog;
}

void TmodShared::PrepareDialog(bool Multiple, const QString& InitialPath) {
  TOpenPictureDialog& dialog = OpenPictureDialog1();
  dialog.SetMultiSelect(Multiple);
  // The file name is cleared so that an earlier choice is not offered again.
  dialog.ClearFileName();
  if (InitialPath.isEmpty()) return;
  // A trailing "/" counts as a folder even when no such folder exists.
  if (InitialPath.endsWith(QLatin1Char('/')) || QFileInfo(InitialPath).isDir()) {
    dialog.setDirectory(InitialPath);
  } else {
    dialog.selectFile(InitialPath);
  }
}

QString TmodShared::ChoosePicture(const QString& InitialPath) {
  PrepareDialog(false, InitialPath);
  if (!OpenPictureDialog1().Execute()) return QString();
  const QStringList files = OpenPictureDialog1().selectedFiles();
  // A dialog that was accepted without any file still yields an empty string.
  return files.isEmpty() ? QString() : files.first();
}

QStringList TmodShared::ChoosePictures(const QString& InitialPath) {
  PrepareDialog(true, InitialPath);
  if (!OpenPictureDialog1().Execute()) return {};
  return OpenPictureDialog1().selectedFiles();
}

bool TmodShared::GetShowDialog(const QString& DialogKey) {
  // A key that has never been written means the dialog is still shown.
  return IniReadBool(GetIniFile(), QStringLiteral("Dialogs"), DialogKey, true);
}

void TmodShared::SetShowDialog(const QString& DialogKey, bool Value) {
  GetIniFile().WriteBool(QStringLiteral("Dialogs"), DialogKey, Value);
}

TIniFile& UserSettingsFile() {
  // Callers that run before or after the module's lifetime get an exception rather than a null
  // reference.
  if (!modShared) throw Exception(QStringLiteral("The settings are not available."));
  return modShared->GetIniFile();
}
