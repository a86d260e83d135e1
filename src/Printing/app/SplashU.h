#pragma once

// The splash screen shown while the program starts, and the About box.

#include <QDialog>
#include <QPixmap>
#include <QWidget>

class QProgressBar;
class QTimer;

// The product's own strings.
namespace Product {
QString Title();            // "Tavora"
QString ShortVersion();     // "major.minor"
QString FullVersion();      // "major.minor.patch.0"
QString SplashText();       // marked-up, "[VER]" standing for the short version
QString WebSite();          // the home page link
QString EMail();            // the address of the e-mail link (without "mailto:")
QString RightsLine();
}  // namespace Product

// A borderless, always-on-top, centred window of 408 x 210 pixels with the
// product picture, the product text and a thin yellow progress bar.
class TfrmSplash : public QWidget {
  Q_OBJECT

public:
  static constexpr int SplashWidth = 408;
  static constexpr int SplashHeight = 210;

  explicit TfrmSplash(QWidget* AParent = nullptr);

  int Percent() const;
  QProgressBar* ProgressBar() const { return FBar; }

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  QProgressBar* FBar;
  QPixmap FFace;  // the picture and the text, drawn at the first paint
};

// Shows the program's splash screen (made when needed) at a percentage and
// lets it paint.
void ShowSplash(int Percent);
// Closes it: at once for 0, else after that many milliseconds.
void CloseSplash(int DelayMs = 0);
// The splash screen while it is open (tests).
TfrmSplash* Splash();

// The About box: caption "About " + the product title.
class TdlgAbout : public QDialog {
  Q_OBJECT

public:
  explicit TdlgAbout(QWidget* AParent = nullptr);
};

void ShowAbout(QWidget* AParent);
