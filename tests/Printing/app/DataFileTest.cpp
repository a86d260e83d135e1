// The data file the program ships: its units, named sizes and layouts,
// read through the shared module and the layout engine as the program
// reads them.

#include "Printing/app/modSharedU.h"
#include "Printing/layout/LayoutU.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const QString kShipped = QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/tavora.data");

const QStringList kLayoutSections{"Layouts", "Layouts-A4", "Layouts-Letter"};

// The document units in one unit an abbreviation names.
double FactorOf(const QString& Short) {
  if (Short == QLatin1String("mm")) return 10;
  if (Short == QLatin1String("cm")) return 100;
  return 254;
}

struct TNamedSize {
  double W, H;       // document units
  double Tolerance;  // half the last digit written, plus rounding
};

// Every "<w> x <h> <unit>" in a name.
QList<TNamedSize> SizesIn(const QString& Name) {
  static const QRegularExpression size(QStringLiteral("(\\d+(?:\\.(\\d+))?) x (\\d+(?:\\.(\\d+))?) (cm|mm|in)"));
  QList<TNamedSize> sizes;
  for (auto it = size.globalMatch(Name); it.hasNext();) {
    const auto m = it.next();
    const double f = FactorOf(m.captured(5));
    const int decimals = std::max(m.captured(2).size(), m.captured(4).size());
    sizes.append({m.captured(1).toDouble() * f, m.captured(3).toDouble() * f, 0.5 * std::pow(10.0, -decimals) * f + 0.5});
  }
  return sizes;
}

class DataFileTest : public ::testing::Test {
protected:
  DataFileTest() {
    shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(kShipped);
  }
  TArraySettings Table(const QString& Section) {
    TArraySettings table;
    shared->NeedSettings(Section, table);
    return table;
  }

  std::unique_ptr<TmodShared> shared;
};

}  // namespace

TEST_F(DataFileTest, UnitsAreMillimetresCentimetresAndInches) {
  QMap<QString, int> factors;
  for (const TSetting& unit : Table(QStringLiteral("Units"))) factors.insert(unit.Name, unit.X);
  EXPECT_EQ(factors, (QMap<QString, int>{{"Millimetres", 10}, {"Centimetres", 100}, {"Inches", 254}}));
  EXPECT_EQ(shared->GetShortUnits(QStringLiteral("Millimetres")), QStringLiteral("mm"));
  EXPECT_EQ(shared->GetShortUnits(QStringLiteral("Centimetres")), QStringLiteral("cm"));
  EXPECT_EQ(shared->GetShortUnits(QStringLiteral("Inches")), QStringLiteral("in"));
}

// Each unit has its sizes; each size is named in that unit, and every
// measure its name gives is the size it holds.
TEST_F(DataFileTest, EverySizeIsTheSizeItsNameGives) {
  QStringList units;
  shared->ListUnits(units);
  for (const QString& unit : units) {
    const TArraySettings sizes = Table(QStringLiteral("Sizes-") + unit);
    EXPECT_GE(sizes.size(), 15) << unit.toStdString();
    const QString shortName = shared->GetShortUnits(unit);
    QSet<QString> seen;
    for (const TSetting& s : sizes) {
      const std::string what = (unit + QStringLiteral(": ") + s.Name).toStdString();
      EXPECT_FALSE(seen.contains(s.Name.toCaseFolded())) << what;
      seen.insert(s.Name.toCaseFolded());
      EXPECT_GT(s.X, 0) << what;
      EXPECT_GT(s.Y, 0) << what;
      const QList<TNamedSize> named = SizesIn(s.Name);
      ASSERT_FALSE(named.isEmpty()) << what;
      EXPECT_TRUE(s.Name.contains(QLatin1Char(' ') + shortName)) << what;  // named in its own unit
      for (const TNamedSize& n : named) {
        EXPECT_NEAR(n.W, s.X, n.Tolerance) << what;
        EXPECT_NEAR(n.H, s.Y, n.Tolerance) << what;
      }
    }
  }
}

// Every layout, on printable areas of several shapes: as many cells as the
// text holds, each inside the area, none overlapping another.
TEST_F(DataFileTest, EveryLayoutsCellsLieInsideThePrintableAreaWithoutOverlap) {
  const TRectangle areas[] = {
      TRectangle(50, 50, 2000, 2870),  // A4 less 5 mm
      TRectangle(50, 50, 2870, 2000),  // the same, landscape
      TRectangle(64, 64, 2032, 2667),  // Letter less 1/4 inch
      TRectangle(0, 0, 2159, 2794),    // Letter without margins
      TRectangle(30, 40, 1480, 2100),  // A5
      TRectangle(0, 0, 997, 601),
  };
  for (const QString& section : kLayoutSections) {
    const TArraySettings layouts = Table(section);
    EXPECT_GE(layouts.size(), section == QLatin1String("Layouts") ? 10 : 6) << section.toStdString();
    for (const TSetting& l : layouts) {
      const std::string what = (section + QStringLiteral(": ") + l.Name).toStdString();
      // Nothing of the text is lost to the 255-character limit of a value.
      EXPECT_EQ(l.Value, shared->GetDataFile().ReadString(section, l.Name, QString())) << what;
      const int cells = static_cast<int>(l.Value.count(QLatin1Char(';')));
      for (const TRectangle& area : areas) {
        TLayout layout;
        layout.PageRect = area;
        ASSERT_NO_THROW(layout.SetLayoutText(l.Value)) << what;
        const TRectangleList& free = layout.FreeRects();
        ASSERT_EQ(free.Count(), cells) << what;
        for (int i = 0; i < free.Count(); ++i) {
          const TRectangle& a = *free[i];
          EXPECT_TRUE(a.Left >= area.Left && a.Top >= area.Top && a.Right() <= area.Right() &&
                      a.Bottom() <= area.Bottom())
              << what;
          for (int j = i + 1; j < free.Count(); ++j) {
            const TRectangle& b = *free[j];
            EXPECT_FALSE(a.Left < b.Right() && b.Left < a.Right() && a.Top < b.Bottom() && b.Top < a.Bottom())
                << what << " cells " << i << " and " << j;
          }
        }
      }
    }
  }
}

// The layouts of a paper are made of the print sizes they are named after,
// as many of each as the name says, on that paper's usual printable area.
TEST_F(DataFileTest, PaperLayoutsHoldThePrintSizesTheyAreNamedAfter) {
  static const QRegularExpression part(
      QStringLiteral("(one|two|three|four|five|six|seven|eight|nine|ten|twelve)\\s+(?:[a-z]+\\s+)*?"
                     "(\\d+(?:\\.\\d+)?) x (\\d+(?:\\.\\d+)?) (cm|mm|in)"),
      QRegularExpression::CaseInsensitiveOption);
  const QStringList numbers{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "", "twelve"};
  const struct {
    const char* section;
    TRectangle area;
  } papers[] = {{"Layouts-A4", TRectangle(50, 50, 2000, 2870)}, {"Layouts-Letter", TRectangle(64, 64, 2032, 2667)}};
  for (const auto& paper : papers) {
    for (const TSetting& l : Table(QString::fromLatin1(paper.section))) {
      const std::string what = l.Name.toStdString();
      struct TWanted {
        double W, H;
        int Count;
      };
      QList<TWanted> wanted;
      for (auto it = part.globalMatch(l.Name); it.hasNext();) {
        const auto m = it.next();
        const double f = FactorOf(m.captured(4));
        wanted.append({m.captured(2).toDouble() * f, m.captured(3).toDouble() * f,
                       static_cast<int>(numbers.indexOf(m.captured(1).toLower())) + 1});
      }
      ASSERT_FALSE(wanted.isEmpty()) << what;
      TLayout layout;
      layout.PageRect = paper.area;
      layout.SetLayoutText(l.Value);
      for (int i = 0; i < layout.FreeRects().Count(); ++i) {
        // A cell is one unit narrower and lower than its share.
        const double w = layout.FreeRects()[i]->Width + 1;
        const double h = layout.FreeRects()[i]->Height + 1;
        bool found = false;
        for (TWanted& size : wanted) {
          const bool upright = std::abs(w - size.W) <= 3 && std::abs(h - size.H) <= 3;
          const bool turned = std::abs(w - size.H) <= 3 && std::abs(h - size.W) <= 3;
          if (size.Count > 0 && (upright || turned)) {
            --size.Count;
            found = true;
            break;
          }
        }
        EXPECT_TRUE(found) << what << ": a cell of " << w << " x " << h;
      }
      for (const TWanted& size : wanted) EXPECT_EQ(size.Count, 0) << what;
    }
  }
}
