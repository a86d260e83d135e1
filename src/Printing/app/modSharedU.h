#pragma once

// The shared data module: the one point of access to the settings files,
// the tables of units, named sizes and named layouts, the shared
// picture-open dialog and the image lists of the actions.
//
// Files: the user settings file (tavora.ini in the user's folder, written)
// and the data file (tavora.data beside the program or in the shared data
// folder, never written), each opened on first use and kept open while the
// module lives. Changes to the settings file reach the disk together, a
// moment after a burst of them (TIniFile::SettingsWriteDelay), and when the
// program ends. Everything runs on the GUI thread.

#include "platform/IniFile.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class TOpenPictureDialog;

// The longest value a table entry keeps, in characters: room for layouts
// of some two thousand cells, while a value made by hand can neither take
// memory without end nor make the layout engine work for minutes.
constexpr int kMaxSettingLength = 64 * 1024;

// The value as a table entry keeps it: a longer text keeps the whole
// ";"-ended parts (the cells of a layout) that fit, or the first
// kMaxSettingLength characters when it has none; never half a character.
QString CutSettingValue(const QString& Value);

// One entry of a table section: "Name=Value", with the integers of the
// value's two parts around its first ",".
struct TSetting {
  QString Name;   // the key
  QString Value;  // at most kMaxSettingLength characters
  int X = -1;     // the part before the first "," (or the whole); -1 when not an integer
  int Y = -1;     // the part after it; -1 when not an integer or missing
};

// A table, in file order.
using TArraySettings = QList<TSetting>;

// A list of icons of one size, shared by the actions.
class TImageList : public QObject {
  Q_OBJECT
public:
  TImageList(QObject* AOwner, int AWidth, int AHeight);
  int Width() const { return FSize.width(); }
  int Height() const { return FSize.height(); }
  int Count() const { return static_cast<int>(FIcons.size()); }
  // Answers the index of the icon added.
  int Add(const QIcon& Icon);
  QIcon Icon(int Index) const;

private:
  QSize FSize;
  QList<QIcon> FIcons;
};

class TmodShared : public QObject {
  Q_OBJECT
public:
  // Becomes the program's modShared while it lives.
  explicit TmodShared(QObject* AOwner = nullptr);
  ~TmodShared() override;

  // The files; each may be set before its first use (another install,
  // tests). By default tavora.ini in the user's settings folder and the
  // program's tavora.data.
  QString IniFileName() const { return FIniFileName; }
  void SetIniFileName(const QString& Value) { FIniFileName = Value; }
  QString DataFileName() const { return FDataFileName; }
  void SetDataFileName(const QString& Value) { FDataFileName = Value; }

  TIniFile& GetIniFile();
  TIniFile& GetDataFile();

  // Reads the key=value lines of a section of IniFile (the data file when
  // nullptr) into the array: replacing it, or appended to it. An empty or
  // missing section leaves the array as it was.
  void LoadSettings(const QString& Section, TArraySettings& Settings, bool Replace, TIniFile* IniFile = nullptr);
  // Loads the section from the data file when the array is empty; still
  // empty, fails with EAssertionFailed "Couldn't find type "<section>" in
  // .data file".
  void NeedSettings(const QString& Section, TArraySettings& Settings);

  // --- Units -----------------------------------------------------------------
  // Document units in one displayed unit.
  int GetUnitFactor(const QString& UnitName);
  // The unit chosen ([Defaults] Units), else the first of the units table.
  // A stored name the table does not hold counts as none.
  QString GetCurrentUnits();
  void SetCurrentUnits(const QString& Value);
  // The abbreviation of a unit ([Short Units]); the name itself when none.
  QString GetShortUnits(const QString& UnitName);
  // Clears the list and adds the unit names in table order (an entry's
  // index in the list is its index in the table).
  void ListUnits(QStringList& List);
  void ListSettings(const QString& Section, TArraySettings& Settings, QStringList& List);

  // --- Sizes and layouts -------------------------------------------------------
  // The named sizes of the current unit, then the user's ([Sizes-User]).
  // Kept after the first use; Reload builds them again.
  const TArraySettings& GetSizes(bool Reload);
  // [Layouts], then [Layouts-Letter] or [Layouts-A4] for the current
  // printer's paper, then the user's ([LayoutsUser]).
  const TArraySettings& GetLayouts(bool Reload);

  // The first entry whose name equals Name without regard to case; fails
  // with ""<name>" not found in array".
  static void FindSetting(const QString& Name, const TArraySettings& Settings, int& X, int& Y);
  static QString FindSettingValue(const QString& Name, const TArraySettings& Settings);
  // The first entry of that size, or -1.
  static int IndexOfSize(const TArraySettings& Settings, int X, int Y);
  // The first entry whose value is Value exactly, or -1.
  static int IndexOfValue(const TArraySettings& Settings, const QString& Value);
  static void AddSettingNames(QStringList& List, const TArraySettings& Settings);

  void SaveUserSize(const QString& Name, int Width, int Height);
  // A layout the table would not keep whole (longer than
  // kMaxSettingLength) fails with "The layout "<name>" has too many
  // pictures to be saved." and is not written.
  void SaveUserLayout(const QString& Name, const QString& LayoutText);

  // --- Pictures and dialogs ----------------------------------------------------
  // The picture-open dialog with one or several files to choose; an initial
  // path that is a folder (or ends with "/") opens there, another path is
  // offered as the file name. Empty when cancelled.
  QString ChoosePicture(const QString& InitialPath);
  QStringList ChoosePictures(const QString& InitialPath);
  // The dialog itself, made on first use.
  TOpenPictureDialog& OpenPictureDialog1();

  // [Dialogs] <key>: whether a dialog that can be silenced is still shown.
  bool GetShowDialog(const QString& DialogKey);
  void SetShowDialog(const QString& DialogKey, bool Value);

  TImageList* imagesSmall;  // 16 x 16
  TImageList* imagesLarge;  // 32 x 32

private:
  void PrepareDialog(bool Multiple, const QString& InitialPath);

  QString FIniFileName;
  QString FDataFileName;
  std::shared_ptr<TIniFile> FIniFile;
  std::shared_ptr<TIniFile> FDataFile;
  TArraySettings FUnits;
  TArraySettings FSizes;
  TArraySettings FLayouts;
  QString FCurrentUnits;
  bool FCurrentUnitsKnown = false;
  std::unique_ptr<TOpenPictureDialog> FOpenPictureDialog;
};

// The program's one instance, while it lives.
extern TmodShared* modShared;

// The user settings file of modShared; fails with "The settings are not
// available." while there is no modShared.
TIniFile& UserSettingsFile();
