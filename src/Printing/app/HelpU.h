#pragma once

#include <QList>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QToolButton;

// The program's help: HTML pages of our own in a folder "help" (beside the
// program in a build tree, else <prefix>/share/tavora/help), shown in a help
// window. The contents page is index.html. The program opens pages by topic
// number (Quickstart, Tutorials, the Help buttons of the options pages and
// the wizards, a tip's "More Info...") or by keyword (a tip's "More
// Info..." without a topic number): the table below maps topic numbers to
// page files, and a keyword opens the page that lists it in its
// <meta name="keywords" content="First, Second"> line.

struct THelpTopic {
  int Context;
  const char* FileName;
};

// Every topic number the program opens, with its page.
const QList<THelpTopic>& HelpTopics();

// The page of a topic number; empty for a number the program does not use.
QString HelpFileForTopic(int Context);

// The page that lists this keyword (compared without regard to case or
// surrounding spaces); empty when no page lists it.
QString HelpFileForKeyword(const QString& Keyword);

// The folder of the pages: <exe dir>/help when it exists, else the installed
// one. SetHelpFolder replaces it (an empty folder restores the default).
QString HelpFolder();
void SetHelpFolder(const QString& Folder);

// The keywords a page lists in its keywords line.
QStringList HelpPageKeywords(const QString& FilePath);

// The text browser of the help window: a link to a page that is not there
// shows a message instead of an empty page.
class THelpBrowser : public QTextBrowser {
  Q_OBJECT
public:
  explicit THelpBrowser(QWidget* Parent = nullptr);
  QVariant loadResource(int Type, const QUrl& Name) override;
  static QString MissingPageHtml(const QString& FileName);
};

// The help window: the page, with Back, Forward and Contents above it.
class TfrmHelp : public QWidget {
  Q_OBJECT
public:
  explicit TfrmHelp(QWidget* Parent = nullptr);

  // Shows a page of the help folder by file name ("index.html",
  // "quickstart.html#top"); a page that is not there shows a message.
  void ShowPage(const QString& FileName);
  void ShowContents();

  THelpBrowser* txtHelp;
  QToolButton* btnBack;
  QToolButton* btnForward;
  QToolButton* btnContents;

private:
  void UpdateTitle();
};

// What the main window and the dialogs call. Each shows the help window
// (created on first use, one for the program) and brings it to the front.
void ShowHelpContents();
// The page of the topic; the contents for a number the program does not use.
void ShowHelpTopic(int Context);
// The page that lists the keyword; the contents when none does.
void ShowHelpKeyword(const QString& Keyword);

// Connects the help buttons that do not know the main window to the help
// window: the wizards' Help (their pages' topic numbers) and a tip's "More
// Info..." (its topic number, else its keyword). The main window calls it
// once at start.
void InstallHelpHandlers();

// The help window when it exists (nullptr otherwise), and its removal (done
// by itself when the application quits).
TfrmHelp* HelpWindow();
void CloseHelpWindow();
