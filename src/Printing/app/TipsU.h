#pragma once

// First-time hints ("tips").
//
// A numbered tip is offered the first time the user reaches a situation in
// which it helps (choosing a layout, printing, adding a text box ...). It
// shows once per run of the program; the user can silence one tip for good
// ("Disable this tip") or all of them ("Disable ALL tips").
//
// The texts live in the tip file, tavora.tip beside the program: one INI
// section "Tip-#<n>" per tip with the keys Header, Tip (the two characters
// "/n" stand for a line break), Keyword and Context Id (the help topic of
// "More Info...", which wins over the keyword when above 0). A missing file
// or section shows the header "No header" and no text.
//
// What the user silenced lives in the user settings file, section [Tips]:
// "Surpress All" (default false) silences every tip, "Tip-#<n> Show"
// (default true) is false for a tip the user disabled.
//
// The same dialog edits the tip file (edit mode): header, text and help
// topic become editable and "Save" writes them back.
//
// Tip numbers the program uses: 1 layout in general, 2 manual layout,
// 3 layout by defined layout, 4 default size layout, 5 thumbnails, 6 saving
// a layout, 8 printing, 9 adding a text box, 10 paper orientation,
// 11 clicking an item with at most one selected, 12 clicking an item with
// several selected, 13 showing more than ten pages at once.

#include "platform/IniFile.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TdlgTips : public QDialog {
  Q_OBJECT
public:
  // Opens the tip file (the program's tavora.tip when none is given) and
  // reads whether all tips are suppressed. Becomes the program's dlgTips
  // while it lives.
  explicit TdlgTips(QWidget* AOwner = nullptr, const QString& ATipFileName = QString());
  ~TdlgTips() override;

  // Shows tip ATipNo modally when allowed (see ShouldShow; edit mode skips
  // that check but not "Surpress All"); answers whether it was shown.
  bool ShowTip(int ATipNo, bool AEditMode);
  // Outside edit mode: not while all are suppressed, not when the tip was
  // shown in this run, not when the user disabled it (it is then noted as
  // shown, so the settings are read once per tip and run).
  bool ShouldShow(int ATipNo);

  bool AllSuppressed() const { return FAllSuppressed; }
  void SetAllSuppressed(bool Value) { FAllSuppressed = Value; }

  // The tips shown (or found disabled) in this run, in order; -1 marks a
  // free slot. Starts with two free slots and grows when full.
  const QList<int>& ShownTips() const { return FShownTips; }
  // Back to two free slots.
  void ClearShownTips();

  // The tip loaded last.
  int TipNo() const { return FTipNo; }
  QString Header() const { return FHeader; }
  QString Tip() const { return FTip; }
  QString Keyword() const { return FKeyword; }
  int ContextId() const { return FContextId; }
  const QString& TipFileName() const { return FTipFileName; }

  // The section of a tip in the tip file: "Tip-#<n>".
  static QString TipSection(int ATipNo);

  QLabel* imgTip;
  QLineEdit* edtHeader;
  QPlainTextEdit* mmoBlurb;
  QLabel* lblContextId;
  QLineEdit* edtContextId;
  QComboBox* cbxShowTips;
  QPushButton* btnSave;
  QPushButton* btnMoreInfo;
  QPushButton* btnClose;

private:
  void LoadTip(int ATipNo);
  void SetEditMode(bool AEditMode);
  void AddShown(int ATipNo);
  void ShowTipsChosen(int Index);
  void MoreInfo();
  void Save();

  QString FTipFileName;
  std::shared_ptr<TIniFile> FTipFile;
  int FTipNo = 0;
  QString FHeader;
  QString FTip;
  QString FKeyword;
  int FContextId = 0;
  bool FAllSuppressed = false;
  QList<int> FShownTips;
};

// The program's tips dialog: made by the first ShowTip and kept for the
// rest of the run.
extern TdlgTips* dlgTips;

// dlgTips->ShowTip, making the dialog first when there is none.
bool ShowTip(int ATipNo, bool AEditMode = false);
// Not "Surpress All".
bool TipsEnabled();
// Writes "Surpress All" as the inverse; the dialog, when there is one,
// follows.
void SetTipsEnabled(bool Value);
// Erases the [Tips] section, so every tip shows again, and empties the
// dialog's list of tips shown.
void ResetTips();

// The help system "More Info..." opens: the tip's help topic when it is
// above 0, else 0 and the tip's keyword. The main window connects it.
extern std::function<void(int AContextId, const QString& AKeyword)> OnTipHelp;
