#include "Printing/app/modSharedU.h"

#include "Printing/layout/LayoutU.h"
#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <memory>
#include <vector>

namespace {

const QByteArray kData =
    "; a small data file\n"
    "[Units]\n"
    "Millimetres=10\n"
    "Inches=254\n"
    "[Short Units]\n"
    "Millimetres=mm\n"
    "[Sizes-Millimetres]\n"
    "100 x 150 mm=1000,1500\n"
    "Square=500,500\n"
    "[Sizes-Inches]\n"
    "4 x 6 in=1016,1524\n"
    "[Layouts]\n"
    "Full page=0.0000,0.0000,1.0000,1.0000;\n"
    "[Layouts-A4]\n"
    "A4 pair=0.0000,0.0000,1.0000,0.5000;0.0000,0.5000,1.0000,1.0000;\n"
    "[Layouts-Letter]\n"
    "Letter pair=0.0000,0.0000,0.5000,1.0000;0.5000,0.0000,1.0000,1.0000;\n";

QStringList Names(const TArraySettings& Settings) {
  QStringList names;
  TmodShared::AddSettingNames(names, Settings);
  return names;
}

class SharedTest : public ::testing::Test {
protected:
  SharedTest() {
    TestDialogs().Clear();
    Write(QStringLiteral("tavora.data"), kData);
    shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
  }

  void Write(const QString& Name, const QByteArray& Data) {
    QFile f(dir.filePath(Name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
  }
  // The user settings file as it is on disk once the writes it holds back
  // are made.
  QByteArray Settings() {
    if (shared) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !shared->GetIniFile().Unsaved(); }, 5000));
    }
    QFile f(dir.filePath(QStringLiteral("tavora.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // A shared module over the settings given.
  void WithSettings(const QByteArray& Data) {
    shared.reset();
    Write(QStringLiteral("tavora.ini"), Data);
    shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
  }

  QTemporaryDir dir;
  TTestPrinterScope printer;
  std::unique_ptr<TmodShared> shared;
};

}  // namespace

TEST_F(SharedTest, TheModuleIsTheProgramsOneInstanceWhileItLives) {
  EXPECT_EQ(modShared, shared.get());
  EXPECT_EQ(shared->imagesSmall->Width(), 16);
  EXPECT_EQ(shared->imagesLarge->Height(), 32);
  shared.reset();
  EXPECT_EQ(modShared, nullptr);
}

// A value splits at its first ",": the integer before it and the integer
// after it, -1 for a part that is not one.
TEST_F(SharedTest, AValueGivesTheIntegersAroundItsFirstComma) {
  struct {
    const char* value;
    int x, y;
  } cases[] = {
      {"2000,2500", 2000, 2500}, {"abc", -1, -1},      {"1500", 1500, -1},        {"10,", 10, -1},
      {",5", -1, 5},             {" 30 , 40 ", 30, 40}, {"1,2,3", 1, -1},          {"-3,-4", -3, -4},
      {"99999999999,1", -1, 1},  {"1.5,2", -1, 2},      {"0.0000,0.0000,1.0000,1.0000;", -1, -1},
  };
  QByteArray ini = "[Sizes-User]\n";
  for (int i = 0; i < int(std::size(cases)); ++i) ini += "size" + QByteArray::number(i) + "=" + cases[i].value + "\n";
  WithSettings(ini);
  TArraySettings table;
  shared->LoadSettings(QStringLiteral("Sizes-User"), table, true, &shared->GetIniFile());
  ASSERT_EQ(table.size(), qsizetype(std::size(cases)));
  for (int i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].Name, QStringLiteral("size%1").arg(i));
    EXPECT_EQ(table[i].Value, QString::fromLatin1(cases[i].value).trimmed()) << cases[i].value;
    EXPECT_EQ(table[i].X, cases[i].x) << cases[i].value;
    EXPECT_EQ(table[i].Y, cases[i].y) << cases[i].value;
  }
}

TEST_F(SharedTest, LoadingReplacesOrAppendsAndAnEmptySectionLeavesTheTable) {
  TArraySettings table{{"a", "1,1", 1, 1}, {"b", "2,2", 2, 2}, {"c", "3,3", 3, 3}};
  shared->LoadSettings(QStringLiteral("Units"), table, true);
  EXPECT_EQ(Names(table), (QStringList{"Millimetres", "Inches"}));
  EXPECT_EQ(table[1].X, 254);
  shared->LoadSettings(QStringLiteral("Sizes-Inches"), table, false);
  EXPECT_EQ(Names(table), (QStringList{"Millimetres", "Inches", "4 x 6 in"}));
  shared->LoadSettings(QStringLiteral("Nothing"), table, true);
  EXPECT_EQ(table.size(), 3);
  shared->LoadSettings(QStringLiteral("Nothing"), table, false);
  EXPECT_EQ(table.size(), 3);
}

namespace {

// The cells of a layout text on a printable area, in the layout's order.
std::vector<std::array<int, 4>> Cells(const QString& LayoutText, const TRectangle& Area) {
  TLayout layout;
  layout.PageRect = Area;
  layout.SetLayoutText(LayoutText);
  std::vector<std::array<int, 4>> cells;
  for (int i = 0; i < layout.FreeRects().Count(); ++i) {
    const TRectangle& r = *layout.FreeRects()[i];
    cells.push_back({r.Left, r.Top, r.Width, r.Height});
  }
  return cells;
}

}  // namespace

// "Save Layout" of a page with twelve pictures (a text of 336 characters)
// stores it among the user's layouts; after a restart the layout is offered
// whole and gives the same twelve cells.
TEST_F(SharedTest, ALayoutSavedFromTwelvePicturesIsUsedAgainAfterARestart) {
  const TRectangle area(50, 50, 2000, 2870);
  TLayout page;
  page.PageRect = area;
  QString saved;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) {
      TLayoutPosition picture;
      picture.Left = 20 + col * 660;
      picture.Top = 35 + row * 700;
      picture.Width = 600 + col * 7;
      picture.Height = 650 - row * 11;
      saved += page.FormatRect(picture);
    }
  ASSERT_GT(saved.size(), 255);
  const auto cells = Cells(saved, area);
  ASSERT_EQ(cells.size(), 12u);

  shared->SaveUserLayout(QStringLiteral("Twelve pictures"), saved);
  shared.reset();
  shared = std::make_unique<TmodShared>();
  shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
  shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));

  const QString used = TmodShared::FindSettingValue(QStringLiteral("Twelve pictures"), shared->GetLayouts(true));
  EXPECT_EQ(used, saved);
  EXPECT_EQ(Cells(used, area), cells);
}

// A value longer than a table keeps (a hand-made one: the program saves no
// such layout) keeps the whole cells that fit, or its first characters
// when it has no cells, never half a character.
TEST_F(SharedTest, AValueTooLongForTheTableKeepsTheWholeCellsThatFit) {
  const QString cell = QStringLiteral("0.0000,0.0000,0.0100,0.0100;");
  const QString huge = cell.repeated(3000);
  const QString wide = QString(kMaxSettingLength - 1, QLatin1Char('x')) + QString::fromUtf8("\xf0\x9f\x93\xb7y");
  WithSettings("[LayoutsUser]\nHuge=" + huge.toUtf8() + "\nCamera=" + wide.toUtf8() + "\nFits=" +
               cell.repeated(kMaxSettingLength / 28).toUtf8() + "\n");
  TArraySettings table;
  shared->LoadSettings(QStringLiteral("LayoutsUser"), table, true, &shared->GetIniFile());
  ASSERT_EQ(table.size(), 3);
  EXPECT_EQ(table[0].Value, cell.repeated(kMaxSettingLength / 28));
  EXPECT_EQ(table[1].Value, QString(kMaxSettingLength - 1, QLatin1Char('x')));
  EXPECT_EQ(table[2].Value, cell.repeated(kMaxSettingLength / 28));

  // The program does not save what it would not read back whole.
  const QByteArray before = Settings();
  EXPECT_EQ(MessageOf<Exception>([&] { shared->SaveUserLayout(QStringLiteral("Huge"), huge); }),
            QStringLiteral("The layout \"Huge\" has too many pictures to be saved."));
  EXPECT_EQ(Settings(), before);
}

TEST_F(SharedTest, ATableTheDataFileLacksIsAFailedAssertion) {
  TArraySettings table;
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { shared->NeedSettings(QStringLiteral("Sizes-Furlongs"), table); }),
            QStringLiteral("Couldn't find type \"Sizes-Furlongs\" in .data file"));
  shared->NeedSettings(QStringLiteral("Units"), table);
  EXPECT_EQ(table.size(), 2);
  TArraySettings kept{{"mine", "1", 1, -1}};
  shared->NeedSettings(QStringLiteral("Units"), kept);
  EXPECT_EQ(Names(kept), QStringList{"mine"});

  TmodShared other;
  other.SetDataFileName(dir.filePath(QStringLiteral("missing.data")));
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { other.GetCurrentUnits(); }),
            QStringLiteral("Couldn't find type \"Units\" in .data file"));
}

// Names are found without regard to case, the first in table order (the
// data file's rows before the user's); values only as they are written.
TEST_F(SharedTest, NameLookupsIgnoreCaseAndFindTheFirstValueLookupsDoNot) {
  WithSettings("[Sizes-User]\nsquare=600,600\nMine=700,800\n");
  const TArraySettings& sizes = shared->GetSizes(false);
  ASSERT_EQ(Names(sizes), (QStringList{"100 x 150 mm", "Square", "square", "Mine"}));
  int x = 0, y = 0;
  TmodShared::FindSetting(QStringLiteral("SQUARE"), sizes, x, y);
  EXPECT_EQ(QPoint(x, y), QPoint(500, 500));
  TmodShared::FindSetting(QStringLiteral("mine"), sizes, x, y);
  EXPECT_EQ(QPoint(x, y), QPoint(700, 800));
  EXPECT_EQ(TmodShared::FindSettingValue(QStringLiteral("MINE"), sizes), QStringLiteral("700,800"));
  EXPECT_EQ(MessageOf<Exception>([&] { TmodShared::FindSetting(QStringLiteral("Huge"), sizes, x, y); }),
            QStringLiteral("\"Huge\" not found in array"));
  EXPECT_EQ(MessageOf<Exception>([&] { TmodShared::FindSettingValue(QStringLiteral("Huge"), sizes); }),
            QStringLiteral("\"Huge\" not found in array"));

  const TArraySettings& layouts = shared->GetLayouts(false);
  EXPECT_EQ(TmodShared::IndexOfValue(layouts, QStringLiteral("0.0000,0.0000,1.0000,1.0000;")), 0);
  EXPECT_EQ(TmodShared::IndexOfValue(layouts, QStringLiteral("0.0000,0.0000,1.0000,1.0000")), -1);
  EXPECT_EQ(TmodShared::IndexOfValue(sizes, QStringLiteral("700,800")), 3);
  TArraySettings named{{"Word", "Abc", -1, -1}};
  EXPECT_EQ(TmodShared::IndexOfValue(named, QStringLiteral("abc")), -1);
  EXPECT_EQ(TmodShared::IndexOfSize(sizes, 500, 500), 1);
  EXPECT_EQ(TmodShared::IndexOfSize(sizes, 600, 600), 2);
  EXPECT_EQ(TmodShared::IndexOfSize(sizes, 500, 600), -1);
}

TEST_F(SharedTest, TheCurrentUnitIsTheStoredOneOrTheFirstOfTheTable) {
  struct {
    const char* settings;
    const char* expected;
  } cases[] = {
      {"", "Millimetres"},
      {"[Defaults]\nUnits=\n", "Millimetres"},
      {"[Defaults]\nUnits=Inches\n", "Inches"},
      {"[defaults]\nunits=inches\n", "Inches"},
      {"[Defaults]\nUnits=Furlongs\n", "Millimetres"},  // not in the table: the first unit
  };
  for (const auto& c : cases) {
    WithSettings(c.settings);
    EXPECT_EQ(shared->GetCurrentUnits(), QString::fromLatin1(c.expected)) << c.settings;
    EXPECT_EQ(Settings(), QByteArray(c.settings)) << "reading writes nothing";
  }
  shared->SetCurrentUnits(QStringLiteral("Inches"));
  EXPECT_EQ(Settings(), QByteArray("[Defaults]\nUnits=Inches\n"));
  EXPECT_EQ(shared->GetUnitFactor(QStringLiteral("inches")), 254);
  EXPECT_EQ(shared->GetUnitFactor(QStringLiteral("Millimetres")), 10);
  EXPECT_EQ(MessageOf<Exception>([&] { shared->GetUnitFactor(QStringLiteral("Furlongs")); }),
            QStringLiteral("\"Furlongs\" not found in array"));
  EXPECT_EQ(shared->GetShortUnits(QStringLiteral("Millimetres")), QStringLiteral("mm"));
  EXPECT_EQ(shared->GetShortUnits(QStringLiteral("Inches")), QStringLiteral("Inches"));
  QStringList list{QStringLiteral("left over")};
  shared->ListUnits(list);
  EXPECT_EQ(list, (QStringList{"Millimetres", "Inches"}));
}

// The sizes are kept after their first use; a reload shows a size the user
// saved and a change of unit.
TEST_F(SharedTest, SizesComeFromTheCurrentUnitThenTheUsersAndAreKeptUntilReloaded) {
  EXPECT_EQ(Names(shared->GetSizes(false)), (QStringList{"100 x 150 mm", "Square"}));
  shared->SaveUserSize(QStringLiteral("Poster"), 2000, 2500);
  EXPECT_EQ(Settings(), QByteArray("[Sizes-User]\nPoster=2000,2500\n"));
  EXPECT_EQ(shared->GetSizes(false).size(), 2);
  shared->SetCurrentUnits(QStringLiteral("Inches"));
  EXPECT_EQ(shared->GetSizes(false).size(), 2);
  const TArraySettings& sizes = shared->GetSizes(true);
  EXPECT_EQ(Names(sizes), (QStringList{"4 x 6 in", "Poster"}));
  EXPECT_EQ(QPoint(sizes[1].X, sizes[1].Y), QPoint(2000, 2500));
}

// [Layouts], then the layouts of the current printer's paper when it is
// Letter or A4, then the user's.
TEST_F(SharedTest, LayoutsFollowThePaperOfTheCurrentPrinter) {
  shared->SaveUserLayout(QStringLiteral("Mine"), QStringLiteral("0.1000,0.1000,0.9000,0.9000;"));
  struct {
    int paper;
    QStringList expected;
  } cases[] = {
      {9, {"Full page", "A4 pair", "Mine"}},
      {1, {"Full page", "Letter pair", "Mine"}},
      {11, {"Full page", "Mine"}},  // A5
      {5, {"Full page", "Mine"}},   // Legal
      {256, {"Full page", "Mine"}},
  };
  QString device, driver, port;
  TDeviceMode* mode = nullptr;
  printer->GetPrinter(device, driver, port, mode);
  ASSERT_NE(mode, nullptr);
  for (const auto& c : cases) {
    mode->PaperSize = c.paper;
    EXPECT_EQ(Names(shared->GetLayouts(true)), c.expected) << c.paper;
  }
  printer->Current().NoDeviceMode = true;
  EXPECT_EQ(Names(shared->GetLayouts(true)), (QStringList{"Full page", "Mine"}));
  EXPECT_EQ(TmodShared::FindSettingValue(QStringLiteral("mine"), shared->GetLayouts(false)),
            QStringLiteral("0.1000,0.1000,0.9000,0.9000;"));
}

TEST_F(SharedTest, ADialogIsShownUntilTheUserSilencesIt) {
  EXPECT_TRUE(shared->GetShowDialog(QStringLiteral("Start-up Dialog")));
  EXPECT_EQ(Settings(), QByteArray("[Dialogs]\nStart-up Dialog=-1\n"));
  shared->SetShowDialog(QStringLiteral("Start-up Dialog"), false);
  EXPECT_EQ(Settings(), QByteArray("[Dialogs]\nStart-up Dialog=0\n"));
  EXPECT_FALSE(shared->GetShowDialog(QStringLiteral("start-up dialog")));
}

TEST_F(SharedTest, TheFilesAreTheUsersSettingsFileAndTheProgramsDataFile) {
  TmodShared fresh;
  EXPECT_EQ(fresh.IniFileName(), qEnvironmentVariable("TAVORA_HOME") + QStringLiteral("/tavora.ini"));
  EXPECT_TRUE(fresh.DataFileName().endsWith(QStringLiteral("/tavora.data")));
  // The data file is never written, whatever is asked of it.
  shared->GetDataFile().WriteString(QStringLiteral("Units"), QStringLiteral("Feet"), QStringLiteral("3048"));
  QFile data(dir.filePath(QStringLiteral("tavora.data")));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  EXPECT_EQ(data.readAll(), kData);
}

// The favourite folders and the last folder of the browser, kept the way
// the browser keeps them ([MRU Favorites] written anew, [Saved] Current
// Path), come back after a restart naming the very folders they named, also
// when a name ends with a blank or holds a line break: "trail " must not
// come back as its neighbour "trail".
TEST_F(SharedTest, FavouriteFoldersComeBackAfterARestartNamingTheSameFolders) {
  const QStringList names = {"trail", "trail ", " lead", "two\nlines", "two lines", "back\\slash ", "\"quoted\""};
  QStringList folders;
  for (const QString& name : names) {
    folders << dir.filePath(name);
    ASSERT_TRUE(QDir().mkpath(folders.last())) << name.toStdString();
  }
  {
    TIniFile& ini = shared->GetIniFile();
    ini.EraseSection(QStringLiteral("MRU Favorites"));
    for (int i = 0; i < folders.size(); ++i)
      ini.WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU%1").arg(i + 1), folders[i]);
    ini.WriteString(QStringLiteral("Saved"), QStringLiteral("Current Path"), folders[1]);
  }
  // The program ends and starts again.
  shared.reset();
  shared = std::make_unique<TmodShared>();
  shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
  shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
  TIniFile& ini = shared->GetIniFile();
  QStringList back;
  for (const auto& [key, value] : ini.ReadSectionValues(QStringLiteral("MRU Favorites"))) back << value;
  EXPECT_EQ(back, folders);
  const QString last = ini.ReadString(QStringLiteral("Saved"), QStringLiteral("Current Path"), QString());
  EXPECT_EQ(last, folders[1]);
  EXPECT_TRUE(QFileInfo(last).isDir());
  // Only the folders' own lines are in the file: no name made keys of its own.
  EXPECT_EQ(ini.ReadSection(QStringLiteral("MRU Favorites")).size(), folders.size());
  EXPECT_EQ(ini.ReadSections(), (QStringList{"MRU Favorites", "Saved"}));
}
