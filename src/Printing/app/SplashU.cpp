/*
 * Draws the start-up splash and builds the About box, and supplies the product strings both show.
 * ShowSplash makes the one splash window on first use and moves its bar, and CloseSplash lets it
 * go; the global QPointer is their only shared state and turns null by itself once the window is
 * deleted. The splash renders its picture and text once into a cached pixmap, so later paints only
 * copy the pixels. The About box draws its shadowed title into a pixmap at the label's pixel
 * ratio.
 */
#include "Printing/app/SplashU.h"

#include "Printing/text/krHTMLabel.h"
#include "platform/Dialogs.h"
#include "platform/Version.h"
#include "platform/PixelRatio.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Product {
QString Title() { return QStringLiteral("Tavora"); }
// The numbers come from the build's version macros, so the strings change only with a new build.
QString ShortVersion() { return QStringLiteral("%1.%2").arg(TAVORA_VERSION_MAJOR).arg(TAVORA_VERSION_MINOR); }
QString FullVersion() {
  return QStringLiteral("%1.%2.%3.0").arg(TAVORA_VERSION_MAJOR).arg(TAVORA_VERSION_MINOR).arg(TAVORA_VERSION_PATCH);
}
QString SplashText() {
  // "[VER]" is a placeholder that TfrmSplash::paintEvent replaces with ShortVersion(), not markup.
  return QStringLiteral("<FONT size=\"22\"><B>Tavora</B></FONT><BR>Version [VER]<BR><BR>"
                        "Lay out your pictures on the page and print them.");
}
QString WebSite() { return QStringLiteral("https://tavora.example.org/"); }
QString EMail() { return QStringLiteral("support@tavora.example.org"); }
QString RightsLine() { return QStringLiteral("Copyright \u00A9 2026 the Tavora developers"); }
}  // namespace Product

namespace {

// A QPointer, so it reads null both after CloseSplash clears it and after the window is deleted
// some other way.
QPointer<TfrmSplash> gSplash;

// The product picture: a stack of three prints, drawn.
void DrawProductPicture(QPainter& P, const QRect& R) {
  P.save();
  P.setRenderHint(QPainter::Antialiasing);
  const QColor colours[] = {QColor(0x2e, 0x86, 0xc1), QColor(0xf3, 0x9c, 0x12), QColor(0x27, 0xae, 0x60)};
  // Each print gets its own save/restore, so the rotations of -12, 0 and 12 degrees about the
  // centre do not add up.
  for (int i = 0; i < 3; ++i) {
    P.save();
    P.translate(R.center());
    P.rotate(-12 + i * 12);
    // Each print is two thirds of R, centred on the origin that translate() moved to R's centre;
    // for R 160 x 160 it is (-53, -53, 106, 106).
    const QRect print(-R.width() / 3, -R.height() / 3, R.width() * 2 / 3, R.height() * 2 / 3);
    P.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    P.setBrush(Qt::white);
    P.drawRect(print);
    // Insets of 5 on three sides and 14 at the bottom leave a white border; from 106 x 106 the
    // photo is 96 x 87.
    const QRect photo = print.adjusted(5, 5, -5, -14);
    QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
    sky.setColorAt(0, colours[i].lighter(150));
    sky.setColorAt(1, colours[i]);
    P.setPen(Qt::NoPen);
    P.setBrush(sky);
    P.drawRect(photo);
    P.setBrush(QColor(255, 255, 255, 170));
    P.drawEllipse(QPoint(photo.right() - photo.width() / 4, photo.top() + photo.height() / 4), photo.width() / 9,
                  photo.width() / 9);
    P.restore();
  }
  P.restore();
}

// The splash's bar: a flat yellow strip on light grey, drawn here rather
// than by a style sheet, whose style costs the start more than the whole
// splash otherwise does.
class TFlatBar : public QProgressBar {
public:
  using QProgressBar::QProgressBar;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xe8, 0xe8, 0xe8));
    // A range of zero or less leaves only the grey background, which also keeps the division below
    // from dividing by zero.
    const int span = maximum() - minimum();
    if (span <= 0) return;
    // The product is taken in 64 bits before dividing; with the splash's bar 392 wide and value 50
    // of 0..100, done is 196.
    const int done = static_cast<int>(static_cast<qint64>(width()) * (value() - minimum()) / span);
    p.fillRect(QRect(0, 0, std::clamp(done, 0, width()), height()), QColor(0xf5, 0xd0, 0x00));
  }
};

}  // namespace

TfrmSplash::TfrmSplash(QWidget* AParent)
    : QWidget(AParent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSplash"));
  setFixedSize(SplashWidth, SplashHeight);
  FBar = new TFlatBar(this);
  FBar->setObjectName(QStringLiteral("ProgressBar1"));
  FBar->setRange(0, 100);
  FBar->setTextVisible(false);
  // A 5-pixel strip 8 pixels in from each side, 12 above the bottom edge: 392 x 5 at (8, 198).
  FBar->setGeometry(8, SplashHeight - 12, SplashWidth - 16, 5);
  // Without a primary screen the window keeps the position Qt gives it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

int TfrmSplash::Percent() const { return FBar->value(); }

// The picture and the text are drawn once; every later paint (the bar moves
// at each step of the start) shows the same pixels again.
void TfrmSplash::paintEvent(QPaintEvent* Event) {
  const qreal ratio = devicePixelRatio();
  // The cache is rebuilt when the window's pixel ratio differs from the pixmap's, e.g. after
  // moving to a screen of another density.
  if (FFace.isNull() || FFace.devicePixelRatio() != ratio) {
    // The pixmap holds device pixels, while the ratio set on the next line lets the drawing below
    // use logical coordinates.
    FFace = QPixmap(size() * ratio);
    FFace.setDevicePixelRatio(ratio);
    FFace.fill(Qt::white);
    QPainter p(&FFace);
    p.setPen(QColor(0xb0, 0xb0, 0xb0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    DrawProductPicture(p, QRect(10, 20, 160, 160));
    QFont face = font();
    face.setPointSize(10);
    p.setFont(face);
    p.setPen(Qt::black);
    QString text = Product::SplashText();
    text.replace(QStringLiteral("[VER]"), Product::ShortVersion());
    DrawMarkup(p, QRect(185, 40, SplashWidth - 200, SplashHeight - 70), text);
  }
  QPainter p(this);
  const QRect area = Event->rect();
  // The exposed rectangle is logical, so the source is scaled to device pixels; at ratio 2 the
  // bar's (8, 198, 392, 5) reads (16, 396, 784, 10).
  p.drawPixmap(area, FFace, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

TfrmSplash* Splash() { return gSplash.data(); }

void ShowSplash(int Percent) {
  if (!gSplash) gSplash = new TfrmSplash();
  // Values outside 0..100 are clamped before they reach the bar.
  gSplash->ProgressBar()->setValue(std::clamp(Percent, 0, 100));
  gSplash->show();
  gSplash->raise();
  // Lets the splash paint while the start is still running; user input stays queued, so nothing is
  // clicked before the program is ready.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CloseSplash(int DelayMs) {
  if (!gSplash) return;
  // The screen is the program's no longer: the next ShowSplash makes a new
  // one, whatever becomes of this one.
  TfrmSplash* splash = gSplash.data();
  // Cleared before the delay, so Splash() reports null at once and a later ShowSplash makes a
  // fresh window.
  gSplash.clear();
  const auto done = [splash] {
    splash->hide();
    splash->deleteLater();
  };
  if (DelayMs <= 0)
    done();
  else
    QTimer::singleShot(DelayMs, splash, done);
}

TdlgAbout::TdlgAbout(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("dlgAbout"));
  setWindowTitle(QStringLiteral("About ") + Product::Title());
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("lblTitle"));
  // The title in bold over a grey shadow copy.
  QFont font = title->font();
  font.setPointSize(font.pointSize() * 2);
  font.setBold(true);
  // The extra 6 and 4 pixels leave room for the shadow copy, which is drawn 3 pixels right and
  // down.
  const QSize titleSize(QFontMetrics(font).horizontalAdvance(Product::Title()) + 6, QFontMetrics(font).height() + 4);
  const qreal ratio = WidgetRatio(*title);
  // Sized in device pixels at the label's ratio, so the title stays sharp on dense screens.
  QPixmap pix(DevicePixels(titleSize.width(), ratio), DevicePixels(titleSize.height(), ratio));
  pix.setDevicePixelRatio(ratio);
  pix.fill(Qt::transparent);
  {
    QPainter p(&pix);
    p.setFont(font);
    p.setPen(QColor(0xa0, 0xa0, 0xa0));
    p.drawText(QRect(QPoint(3, 3), titleSize), Qt::AlignLeft | Qt::AlignTop, Product::Title());
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(0, 0), titleSize), Qt::AlignLeft | Qt::AlignTop, Product::Title());
  }
  title->setPixmap(pix);
  layout->addWidget(title);
  auto* version = new QLabel(QStringLiteral("Version %1").arg(Product::FullVersion()), this);
  version->setObjectName(QStringLiteral("lblVersion"));
  layout->addWidget(version);
  // Both %1 markers take the same argument, so the link text equals its target.
  auto* web = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(Product::WebSite()), this);
  web->setObjectName(QStringLiteral("lblWebSite"));
  web->setOpenExternalLinks(true);
  layout->addWidget(web);
  auto* mail = new QLabel(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(Product::EMail()), this);
  mail->setObjectName(QStringLiteral("lblEMail"));
  mail->setOpenExternalLinks(true);
  layout->addWidget(mail);
  auto* rights = new QLabel(Product::RightsLine(), this);
  rights->setObjectName(QStringLiteral("lblRights"));
  layout->addWidget(rights);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void ShowAbout(QWidget* AParent) {
  // Lives on the stack and is destroyed when the modal call returns.
  TdlgAbout about(AParent);
  Dialogs::ShowModal(about, about.windowTitle());
}
