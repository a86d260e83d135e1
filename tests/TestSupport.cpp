/*
 * Implements the helpers declared in TestSupport.h and TestShared.h. Two scopes swap a
 * process-wide setting for their lifetime and put it back in their destructors: TTestPrinterScope
 * swaps the program's printer, TLocaleScope the C and Qt locales. The remaining helpers write
 * pictures and files into temporary folders, count the pages of a PDF, and build a loaded manual
 * document control. DescribeDocument walks the pages, the items and the control through Qt's
 * meta-object system, so a test can compare whole documents as lists of text.
 */
#include "TestSupport.h"
#include "TestShared.h"

#include "Printing/app/modSharedU.h"

#include "Printing/document/PrintPreviewU.h"

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMetaProperty>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>

TTestPrinterScope::TTestPrinterScope(const QList<TTestPrinter::TInfo>& Printers) {
  // The raw pointer is taken before ownership moves into SetPrinter, so operator* and operator->
  // can still reach the installed printer; what SetPrinter answers is kept for the destructor.
  auto printer = std::make_unique<TTestPrinter>(Printers);
  FPrinter = printer.get();
  FPrevious = SetPrinter(std::move(printer));
}

// The printer handed back here is the test printer; it is dropped at once, so FPrinter must not be
// used once the scope has ended.
TTestPrinterScope::~TTestPrinterScope() { SetPrinter(std::move(FPrevious)); }

TLocaleScope::TLocaleScope(const char* Name) {
  // With a null name, setlocale only reports the current setting. It is saved before the change so
  // that the destructor can restore it.
  FPrevious = QString::fromLatin1(std::setlocale(LC_ALL, nullptr));
  // Active tells the test whether the system has this locale. When setlocale fails, the C locale
  // stays as it was, but Qt's default below is set anyway.
  FActive = std::setlocale(LC_ALL, Name) != nullptr;
  // Qt takes the name without its encoding: "de_DE.UTF-8" gives "de_DE".
  QLocale::setDefault(QLocale(QString::fromLatin1(Name).section(QLatin1Char('.'), 0, 0)));
}

TLocaleScope::~TLocaleScope() {
  std::setlocale(LC_ALL, FPrevious.toLatin1().constData());
  // Qt's default goes back to C, not to whatever default was set before the scope.
  QLocale::setDefault(QLocale::c());
}

QString WritePicture(const QTemporaryDir& Dir, const QString& Name, int W, int H) {
  QImage image(W, H, QImage::Format_RGB888);
  // Red grows along x and green along y, with blue fixed at 90. In a 100 x 50 picture, pixel (50,
  // 25) is (127, 127, 90), because 50 * 255 / 100 truncates to 127.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) image.setPixelColor(x, y, QColor(x * 255 / W, y * 255 / H, 90));
  const QString path = Dir.filePath(Name);
  // A failed save counts as a test failure, but the path is answered either way.
  EXPECT_TRUE(image.save(path));
  return path;
}

namespace {

// Every published property of a component (sub-objects with dotted names,
// references as the target's name), whatever its stored condition.
void Describe(const QObject& Obj, const QString& Prefix, QStringList& Out) {
  QList<const QMetaObject*> chain;
  // Walks from the object's own class up to the first class whose name begins with 'Q', so Qt's
  // own properties are left out. Prepending puts base-class properties first in the output.
  for (const QMetaObject* m = Obj.metaObject(); m && m->className()[0] != 'Q'; m = m->superClass()) chain.prepend(m);
  for (const QMetaObject* m : chain)
    for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
      const QMetaProperty p = m->property(i);
      // CurLayout is described even when it is not stored; every other unstored property is
      // skipped.
      if (!p.isStored() && QLatin1String(p.name()) != QLatin1String("CurLayout")) continue;
      const QString name = Prefix + QLatin1String(p.name());
      const QVariant v = p.read(&Obj);
      // A QObject that is not a TComponent counts as a sub-object and is described with a dotted
      // prefix. A component, or a null pointer, is written only as its objectName or "nil", which
      // keeps the description from following references around the document.
      if (p.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        QObject* target = *static_cast<QObject* const*>(v.constData());
        if (target && !dynamic_cast<TComponent*>(target))
          Describe(*target, name + QLatin1Char('.'), Out);
        else
          Out << name + QStringLiteral(" -> ") + (target ? target->objectName() : QStringLiteral("nil"));
        continue;
      }
      QString text;
      if (QLatin1String(p.name()) == QLatin1String("CurLayout")) {
        // The free rectangles as a set: reading them back sorts them. Their
        // text has two decimals: a strip thinner than that is not read back.
        QStringList cells;
        for (const QString& cell : v.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
          const QStringList n = cell.split(QLatin1Char(','));
          // Each cell reads "x1,y1,x2,y2". A cell with equal x texts or equal y texts has no width
          // or height at two decimals and is dropped: "1.00,2.00,1.00,5.00" goes.
          if (n.size() == 4 && n[0] != n[2] && n[1] != n[3]) cells << cell;
        }
        // Sorting makes the text independent of the order in which the rectangles are held.
        cells.sort();
        text = cells.join(QLatin1Char(';'));
      } else if (p.isEnumType())
        text = QString::number(v.toInt());
      else if (v.metaType().id() == QMetaType::QStringList)
        text = v.toStringList().join(QStringLiteral("|"));
      else if (v.metaType().id() == QMetaType::QColor)
        text = v.value<QColor>().name();
      else
        text = v.toString();
      Out << name + QStringLiteral(" = ") + text;
    }
}

}  // namespace

QStringList DescribeDocument(TPrintPreview& Doc) {
  QStringList out;
  // Pages come first, then items, then the control itself; each property is prefixed with its
  // owner's name and a dot.
  for (TPagePreview* page : Doc.Pages()) Describe(*page, page->Name() + QLatin1Char('.'), out);
  for (QObject* item : Doc.Items()) Describe(*item, item->objectName() + QLatin1Char('.'), out);
  Describe(Doc, QStringLiteral("PrintPreview."), out);
  return out;
}

int PdfPageCount(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray all = file.readAll();
  if (!all.startsWith("%PDF-")) return -1;
  // Page objects, not the page tree ("/Type /Pages").
  int count = 0;
  // Each pattern needs a delimiter after "/Page", so "/Type /Pages" is never counted. A page
  // object written as "/Type /Page/Parent" counts once.
  for (const char* end : {"\n", "\r", " ", "/", ">"}) count += static_cast<int>(all.count(QByteArray("/Type /Page") + end));
  return count;
}

TPrintPreview* NewManualDocument(QWidget& Form, int W, int H) {
  auto* doc = new TPrintPreview(&Form, &Form);
  doc->SetName(QStringLiteral("PrintPreview"));
  doc->SetDefaultLayoutType(ltManual);
  doc->setGeometry(0, 0, W, H);
  doc->Loaded();
  return doc;
}

// --- Shared pieces of the window and grid tests ----------------------------------------

std::unique_ptr<TmodShared> NewTestShared(const QTemporaryDir& Dir, const QByteArray& Data, const QString& Units) {
  QFile data(Dir.filePath(QStringLiteral("tavora.data")));
  // If the file cannot be opened, nothing is written and no failure is reported.
  if (data.open(QIODevice::WriteOnly)) data.write(Data);
  data.close();
  auto shared = std::make_unique<TmodShared>();
  shared->SetDataFileName(Dir.filePath(QStringLiteral("tavora.data")));
  shared->SetIniFileName(Dir.filePath(QStringLiteral("tavora.ini")));
  shared->SetCurrentUnits(Units);
  return shared;
}

QImage SolidImage(int W, int H, QColor Colour) {
  QImage image(W, H, QImage::Format_RGB888);
  image.fill(Colour);
  return image;
}

// Compares each channel on its own and ignores alpha. With the default tolerance of 24,
// (100,100,100) is near (124,90,100) but not (125,100,100).
bool NearColour(QColor A, QColor B, int Tolerance) {
  return std::abs(A.red() - B.red()) <= Tolerance && std::abs(A.green() - B.green()) <= Tolerance &&
         std::abs(A.blue() - B.blue()) <= Tolerance;
}

QByteArray ReadWholeFile(const QString& Path) {
  QFile f(Path);
  // A marker text instead of empty bytes keeps an empty file apart from one that cannot be read.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteWholeFile(const QString& Path, const QByteArray& Data) {
  QFile f(Path);
  // Truncate makes new data replace all of the old content. Because this is a void function, a
  // failed ASSERT returns from here only and the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
  ASSERT_EQ(f.write(Data), Data.size()) << Path.toStdString();
}
