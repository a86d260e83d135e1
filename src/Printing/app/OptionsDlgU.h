#pragma once

// The options dialog: every setting of the program on eight pages, tabs on
// the left. Each page loads its controls from the live objects (the
// document, the main window, the editor, the browser: TOptionsTarget) and
// the settings file, marks itself changed on every control change and when
// its tab is shown, and on OK writes back what it shows. Cancel writes
// nothing. Everything runs on the GUI thread.

#include "Printing/app/OptionsTargetU.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TfmeUnits;

// The list editor of one section of the user settings file: its key=value
// lines, drawn as keys or as values, with Delete and Rename.
class TfmeUserDefined : public QWidget {
  Q_OBJECT
public:
  explicit TfmeUserDefined(QWidget* Parent = nullptr);

  // Reads the lines of the section; clears the changed flag.
  void Load(const QString& ASection, bool AShowKeys);
  // Only when changed: the section is written anew from the lines (values
  // kept as the tables keep them, CutSettingValue). Answers the names the file refused (their lines
  // are not written; the others are).
  QStringList Save();
  // Fails naming the entries Save could not write, when there are any; for
  // the pages to call once all their values are applied.
  static void RaiseNotWritten(const QStringList& Names);
  // Removes the selected line.
  void Delete();
  // Asks for a new name of the selected line ("Rename", "Enter new name"),
  // taken without the blanks around it. A name the settings file cannot
  // keep (IsSettingName) fails with its rule, a name another line has
  // (ignoring case, other than this line's own) with "Name "<name>" has
  // already been used."; either changes nothing.
  void Rename();

  const QString& Section() const { return FSection; }
  bool ShowKeys() const { return FShowKeys; }
  bool Changed() const { return FChanged; }
  const QStringList& Lines() const { return FLines; }
  int HelpContext = 0;
  // The help button (enabled when HelpContext is above 0).
  std::function<void(int HelpContext)> OnHelp;

  QListWidget* lbxItems;
  QPushButton* btnDelete;
  QPushButton* btnRename;
  QPushButton* btnHelp;

Q_SIGNALS:
  void ChangedByUser();

private:
  void Fill();
  void UpdateButtons();
  QString Shown(const QString& Line) const;

  QString FSection;
  bool FShowKeys = true;
  bool FChanged = false;
  QStringList FLines;
};

// The base of the pages.
class TfrmBaseOption : public QWidget {
  Q_OBJECT
public:
  TfrmBaseOption(TOptionsTarget& ATarget, const QString& ACaption, const QString& AKeywords, int AHelpContext,
                 QWidget* Parent = nullptr);

  virtual void ApplyPage() {}
  virtual void CancelPage() {}
  void ApplyIfChanged();
  void CancelIfChanged();
  virtual void LoadPage() {}

  bool Changed() const { return FChanged; }
  void SetChanged(bool Value) { FChanged = Value; }
  TPrintPreview* PrintPreview = nullptr;
  QWidget* TabSheet = nullptr;
  const QString& Caption() const { return FCaption; }
  // A comma list; the dialog opens on the first page that lists a keyword.
  const QString& Keywords() const { return FKeywords; }
  int HelpContext() const { return FHelpContext; }
  TOptionsTarget& Target() { return FTarget; }

protected:
  // Every control change of the page sets the changed flag: call once the
  // controls are made.
  void WatchControls();
  void showEvent(QShowEvent* Event) override;

  QString FKeywords;

private:
  TOptionsTarget& FTarget;
  QString FCaption;
  int FHelpContext;
  bool FChanged = false;
};

class TfrmUserInterface : public TfrmBaseOption {
  Q_OBJECT
public:
  explicit TfrmUserInterface(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  void LoadPage() override;
  void ApplyPage() override;
  TfmeUnits* fmeUnits1;
  QToolButton* sbtnVertical;
  QToolButton* sbtnHorizontal;
  QCheckBox* cbxShowTips;
  QPushButton* btnResetTips;
  QCheckBox* cbxSimplified;
  QCheckBox* cbxShowStartup;
  QCheckBox* cbxAssociate;  // tri-state: undecided leaves the association alone
  QCheckBox* cbxForceChange;

private:
  void UpdateForce();
};

class TfrmLayoutOptions : public TfrmBaseOption {
  Q_OBJECT
public:
  explicit TfrmLayoutOptions(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  void LoadPage() override;
  void ApplyPage() override;
  QSpinBox* sedtAcross;
  QSpinBox* sedtDown;
  QComboBox* cmbSize;
  QPushButton* btnCustom;
  QComboBox* cmbLayout;
  QList<QRadioButton*> rbLayoutType;  // in the order of TLayoutType
  int ImageWidth = 0;
  int ImageHeight = 0;
  QString PageLayout;

private:
  void SizeChosen(int Index);
  void LayoutChosen(int Index);
  void Custom();
  QStringList FSizeNames, FLayoutNames;
  int FShownSize = -1;  // the entry of the size box that shows ImageWidth x ImageHeight
};

class TfrmPrintOptions : public TfrmBaseOption {
  Q_OBJECT
public:
  explicit TfrmPrintOptions(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  void LoadPage() override;
  void ApplyPage() override;
  QCheckBox* cbxUseWinscale;
  QSlider* tbPrinterScaling;
  QCheckBox* cbxUseCanvasDraw;
  QCheckBox* cbxUseDDB;
  QCheckBox* cbxPrintSeparatePages;
  QLabel* lblLowResolutionWarning;
  QSpinBox* sedtLowResolutionWarning;  // pixels per inch, 0 ("Never") to 1200
  QPushButton* btnDefaults;

private:
  void UpdateEnabled();
};

class TfrmCameraOptions : public TfrmBaseOption {
  Q_OBJECT
public:
  explicit TfrmCameraOptions(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  void LoadPage() override;
  void ApplyPage() override;
  QRadioButton* rbCameraDrive;
  QRadioButton* rbCameraTwain;
  QRadioButton* rbCameraNone;
  QLineEdit* edtCameraSource;
  QToolButton* btnBrowseSource;
  QCheckBox* cbxCopyCameraFiles;
  QLineEdit* edtTempFolder;
  QToolButton* btnBrowseTemp;
  QCheckBox* cbxDeleteTempFiles;
  QLabel* lblUseTwain;

private:
  void UpdateEnabled();
  QString FLoadedTemp;
};

class TfrmTwainOptions : public TfrmBaseOption {
  Q_OBJECT
public:
  explicit TfrmTwainOptions(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  void LoadPage() override;
  void ApplyPage() override;
  QRadioButton* rbDefaultSource;
  QRadioButton* rbPromptSource;
  QRadioButton* rbNoSource;
  QCheckBox* cbxCopyTwainFiles;
  QLineEdit* edtTwainFolder;
  QToolButton* btnBrowseTwain;
  QCheckBox* cbxDeleteTwainFiles;

private:
  void UpdateEnabled();
  QString FLoadedTemp;
};

class TfrmUserDefined : public TfrmBaseOption {
  Q_OBJECT
public:
  explicit TfrmUserDefined(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  void LoadPage() override;
  void ApplyPage() override;
  TfmeUserDefined* fmeLayouts;  // [LayoutsUser]
  TfmeUserDefined* fmeSizes;    // [Sizes-User]
};

class TfrmMiscOptions : public TfrmBaseOption {
  Q_OBJECT
public:
  explicit TfrmMiscOptions(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  void LoadPage() override;
  void ApplyPage() override;
  TfmeUserDefined* fmeFavorites;  // [MRU Favorites], values shown
  QCheckBox* cbxAutoRotate;
  QCheckBox* cbxLockWindows;
  QCheckBox* cbxForceRepaint;
};

class TfrmAdvancedOptions : public TfrmBaseOption {
  Q_OBJECT
public:
  explicit TfrmAdvancedOptions(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  void LoadPage() override;
  void ApplyPage() override;
  QSlider* tbMaxFileSize;       // 1 ("5 meg") to 10 ("50 meg")
  QSlider* tbDisplayImageSize;  // 0 ("128") to 4 ("2048")
  QList<QRadioButton*> rbImageCaching;  // in the order of TBitmapCache

  // The bar position of a stored display size and the size of a position.
  static int DisplaySizePosition(int CachedBitmapSize);
  static int DisplaySizeOfPosition(int Position);
};

class TdlgOptions : public QDialog {
  Q_OBJECT
public:
  explicit TdlgOptions(TOptionsTarget& ATarget, QWidget* Parent = nullptr);
  // Makes a tab for the page, embeds it, gives it the document, loads it
  // and clears its changed flag.
  void AddPage(TfrmBaseOption* Page);
  // The first page listing the keyword (any case); false when none does.
  bool SelectPage(const QString& Keyword);
  const QList<TfrmBaseOption*>& Pages() const { return FPages; }
  TfrmBaseOption* CurrentPage() const;
  // The help of the page shown, else the dialog's topic 12.
  void Help();

  QTabWidget* pcOptions;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

private:
  TOptionsTarget& FTarget;
  QList<TfrmBaseOption*> FPages;
};

// Runs the dialog modally on the page of the keyword (none: the first) and
// on OK applies every page that changed; else cancels them. Each page is
// applied on its own: the pages whose values did not all take are named in
// one message, and the others are applied all the same.
void ShowOptions(TOptionsTarget& Target, const QString& PageKeyword = QString());
