#pragma once

// The start-up dialog: offered when the program starts without files. One
// tab lists the wizards (with the chosen one's description), the other the
// recently used documents and "More files"; "Show On Start-up" keeps or
// silences the dialog ([Dialogs] Start-up Dialog in the user settings).
//
// The recently used list, opening a document, the Open command and the
// Tutorials command belong to the main window, which hands them in.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;

// What the start-up dialog uses of the main window.
struct TOpeningEvents {
  // The recently used documents, newest first.
  QStringList RecentFiles;
  // Opens a document of the list. An exception is shown and the dialog stays.
  std::function<void(const QString& AFileName)> OpenDocument;
  // The main window's Open command ("More files") and its Tutorials
  // command; nullptr when there is none.
  QAction* OpenAction = nullptr;
  QAction* TutorialsAction = nullptr;
};

class TfrmOpening : public QDialog {
  Q_OBJECT
public:
  explicit TfrmOpening(const TOpeningEvents& AEvents, QWidget* AOwner = nullptr);

  // The settings key of the dialog's own "show me" switch.
  static const QString StartupDialogKey;
  // The entry after the recent documents.
  static const QString MoreFilesText;

  QTabWidget* pgcOpening;
  QListWidget* lbxWizards;
  QLabel* lblWizard;
  QPushButton* btnWizard;
  QListWidget* lbxMRU;
  QPushButton* btnOpen;
  QCheckBox* cbxShowOnStartup;
  QPushButton* btnTutorials;
  QPushButton* btnClose;
  QAction* actWizard;
  QAction* actOpen;

private:
  void WizardSelected();
  void FileSelected();
  void RunSelectedWizard();
  void OpenSelectedFile();
  void ShowOnStartupToggled(bool Checked);

  TOpeningEvents FEvents;
};

// Shows the start-up dialog modally, unless the user silenced it and AForce
// is false. The wizards come from the wizard registry.
void ShowStartupDialog(bool AForce, const TOpeningEvents& AEvents = TOpeningEvents());
