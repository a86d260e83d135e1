/*
 * Shows the program's own HTML help pages in one help window, opened by topic number through a
 * fixed table or by a keyword found in each page's keywords meta line. The window is made on first
 * use and held in a guarded pointer. Each show command resolves a file name, loads it with
 * ShowPage or ShowContents, then calls Present, which attaches the window to any running modal
 * dialog until that dialog hides. THelpBrowser replaces a page that is not there with a message
 * page. The help folder is read again for every page shown, so SetHelpFolder takes effect at the
 * next page.
 */
#include "Printing/app/HelpU.h"

#include "Printing/app/IconsU.h"
#include "Printing/app/TipsU.h"
#include "components/BaseWizard.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Topic numbers of the program and their pages. The options pages, the
// wizards and the tips open these numbers.
const QList<THelpTopic> kTopics = {
    {10, "options-user-defined.html"},
    {12, "options.html"},
    {14, "quickstart.html"},
    {23, "wizard-poster.html"},
    {24, "wizard-by-layout.html"},
    {25, "wizard-by-size.html"},
    {26, "wizard-greeting-card.html"},
    {27, "wizard-thumbnails.html"},
    {31, "tutorials.html"},
    {33, "options-user-interface.html"},
    {34, "options-layout-defaults.html"},
    {35, "options-camera.html"},
    {36, "options-scanner.html"},
    {37, "options-advanced.html"},
    {38, "options-miscellaneous.html"},
    {51, "options-printing.html"},
};

// The page ShowContents opens; the missing-page message links back to the same name, resolved
// against the help folder.
const QString kContents = QStringLiteral("index.html");

// An empty value means no override, and HelpFolder then falls back to the program's own help
// folder.
QString& FolderOverride() {
  static QString folder;
  return folder;
}

// The one help window. A QPointer turns null when the window is deleted, so after CloseHelpWindow
// the next EnsureWindow makes a fresh window.
QPointer<TfrmHelp>& Window() {
  static QPointer<TfrmHelp> window;
  return window;
}

QString Escaped(const QString& s) { return s.toHtmlEscaped(); }

TfrmHelp* EnsureWindow() {
  QPointer<TfrmHelp>& w = Window();
  if (!w) {
    w = new TfrmHelp();
    // Closing the window only hides it, keeping its history; only CloseHelpWindow deletes it.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // The quit connection is made at most once per run, even when the window is made again.
    // Without an application object no connection is made and the flag stays false, so a later
    // call tries again.
    static bool connected = false;
    if (qApp && !connected) {
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { CloseHelpWindow(); });
      connected = true;
    }
  }
  return w;
}

// While a modal dialog or wizard runs, every other window ignores the user:
// the help window then belongs to the dialog (in front of it, and taking
// clicks) until the dialog closes, when it is a window of its own again.
class THelpOwner : public QObject {
public:
  // Parented to the dialog, so the filter goes with it; FHelp is a QPointer, so a help window
  // deleted meanwhile is skipped.
  THelpOwner(TfrmHelp* Help, QWidget* Dialog) : QObject(Dialog), FHelp(Help) { Dialog->installEventFilter(this); }

  bool eventFilter(QObject*, QEvent* Event) override {
    // setParent hides a widget, so visibility and geometry are taken first and restored
    // afterwards. The filter then deletes itself and acts only once; returning false lets the
    // dialog handle its own Hide as usual.
    if (Event->type() == QEvent::Hide && FHelp) {
      const bool shown = FHelp->isVisible();
      const QRect where = FHelp->geometry();
      FHelp->setParent(nullptr, Qt::Window);
      FHelp->setGeometry(where);
      if (shown) FHelp->show();
      deleteLater();
    }
    return false;
  }

private:
  QPointer<TfrmHelp> FHelp;
};

// The whole window on the screen it opens on.
void KeepOnScreen(QWidget* w, QWidget* Near) {
  // Caps the size at the screen's free area less 40 by 60 pixels, centres on Near when given, then
  // keeps the window 10 pixels inside left, right and bottom and 30 below the top. The std::max
  // keeps clamp's lower bound from passing its upper bound, in which case the window sits at the
  // left or top margin.
  QScreen* screen = Near ? Near->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect r = w->geometry();
  r.setSize(r.size().boundedTo(area.size() - QSize(40, 60)));
  if (Near) r.moveCenter(Near->frameGeometry().center());
  r.moveLeft(std::clamp(r.left(), area.left() + 10, std::max(area.left() + 10, area.right() - r.width() - 10)));
  r.moveTop(std::clamp(r.top(), area.top() + 30, std::max(area.top() + 30, area.bottom() - r.height() - 10)));
  w->setGeometry(r);
}

void Present(TfrmHelp* w) {
  // With a modal dialog running, the help window becomes a child window of that dialog so it stays
  // usable and in front of it. A window already attached to the same dialog keeps its position;
  // without a modal dialog only a hidden window is placed, so a visible one stays where the user
  // moved it.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && w->parentWidget() != modal) {
    w->hide();
    w->setParent(modal, Qt::Window);
    // Owned by the dialog; reattaches the help window as a top-level window when the dialog hides.
    new THelpOwner(w, modal);
    KeepOnScreen(w, modal);
  } else if (!w->isVisible()) {
    KeepOnScreen(w, nullptr);
  }
  // Shown, raised and activated in this order so an already visible window also comes to the front
  // and takes focus.
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

const QList<THelpTopic>& HelpTopics() { return kTopics; }

// The first entry with that number wins. Example: 14 gives "quickstart.html", while 13 is not in
// the table and gives an empty name, which the show commands turn into the contents page.
QString HelpFileForTopic(int Context) {
  for (const THelpTopic& t : kTopics)
    if (t.Context == Context) return QString::fromLatin1(t.FileName);
  return QString();
}

QString HelpFolder() {
  // A non-empty override wins; SetHelpFolder with an empty string restores the default.
  if (!FolderOverride().isEmpty()) return FolderOverride();
  return Paths::ProgramFile(QStringLiteral("help"));
}

void SetHelpFolder(const QString& Folder) { FolderOverride() = Folder; }

QStringList HelpPageKeywords(const QString& FilePath) {
  QFile f(FilePath);
  // An unreadable page yields no keywords and so never matches a keyword.
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The keywords line sits in the page's head, well within its first 4 KB.
  const QString head = QString::fromUtf8(f.read(4096));
  // Compiled once. It wants name before content, both in double quotes, any letter case, and only
  // the first match counts.
  static const QRegularExpression re(
      QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(head);
  if (!m.hasMatch()) return {};
  QStringList words;
  // Example: content=" Poster , Tiles,," gives the list Poster, Tiles; empty pieces are dropped.
  for (const QString& w : m.captured(1).split(QLatin1Char(','))) {
    const QString t = w.trimmed();
    if (!t.isEmpty()) words << t;
  }
  return words;
}

QString HelpFileForKeyword(const QString& Keyword) {
  // Pages are searched in name order, so when two pages list the same keyword the alphabetically
  // first wins. Every call reads the head of every page again.
  const QString wanted = Keyword.trimmed();
  if (wanted.isEmpty()) return QString();
  const QDir dir(HelpFolder());
  const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  for (const QString& page : pages)
    for (const QString& word : HelpPageKeywords(dir.filePath(page)))
      if (word.compare(wanted, Qt::CaseInsensitive) == 0) return page;
  return QString();
}

// ---------------------------------------------------------------- browser

THelpBrowser::THelpBrowser(QWidget* Parent) : QTextBrowser(Parent) {
  setObjectName(QStringLiteral("txtHelp"));
  setOpenExternalLinks(true);  // web and mail links go to the desktop
  setOpenLinks(true);
}

// The file name and folder are HTML-escaped, so characters such as < or & show as text. The
// Contents link is relative and resolves through the browser's search path.
QString THelpBrowser::MissingPageHtml(const QString& FileName) {
  return QStringLiteral(
             "<html><head><title>Page not found</title></head><body>"
             "<h1>Page not found</h1>"
             "<p>The help page <b>%1</b> is not in the help folder <b>%2</b>. "
             "The help of this installation may be incomplete.</p>"
             "<p><a href=\"index.html\">Contents</a></p></body></html>")
      .arg(Escaped(FileName), Escaped(QDir::toNativeSeparators(HelpFolder())));
}

QVariant THelpBrowser::loadResource(int Type, const QUrl& Name) {
  // Only HTML pages that are local files or relative names are checked beforehand, against the
  // help folder; other resource types go straight to QTextBrowser.
  if (Type == QTextDocument::HtmlResource && (Name.isLocalFile() || Name.isRelative())) {
    // Example: a relative link "tutorials.html" is checked as <help folder>/tutorials.html.
    const QString path = Name.isLocalFile() ? Name.toLocalFile() : QDir(HelpFolder()).filePath(Name.path());
    if (!QFileInfo(path).isFile()) return MissingPageHtml(QFileInfo(path).fileName());
  }
  const QVariant v = QTextBrowser::loadResource(Type, Name);
  // A page QTextBrowser itself cannot load also gets the message rather than an empty page.
  if (!v.isValid() && Type == QTextDocument::HtmlResource) return MissingPageHtml(Name.fileName());
  return v;
}

// ---------------------------------------------------------------- window

TfrmHelp::TfrmHelp(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("frmHelp"));
  setWindowTitle(QStringLiteral("Tavora Help"));
  resize(760, 600);

  auto makeButton = [this](const char* name, const QString& text, const QString& iconAction) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(ActionIcon(iconAction));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
  };
  btnBack = makeButton("btnBack", QStringLiteral("&Back"), QStringLiteral("actPrevPage"));
  btnForward = makeButton("btnForward", QStringLiteral("&Forward"), QStringLiteral("actNextPage"));
  btnContents = makeButton("btnContents", QStringLiteral("&Contents"), QStringLiteral("actHelpContents"));
  // Back and Forward stay off until the browser reports history in that direction.
  btnBack->setEnabled(false);
  btnForward->setEnabled(false);

  txtHelp = new THelpBrowser(this);
  txtHelp->setSearchPaths({HelpFolder()});

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 4, 4, 0);
  bar->addWidget(btnBack);
  bar->addWidget(btnForward);
  bar->addWidget(btnContents);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(bar);
  layout->addWidget(txtHelp, 1);

  // The buttons drive the browser's own history. Their enabled state follows the browser's
  // availability signals, and sourceChanged keeps the title right after link clicks and history
  // moves.
  connect(btnBack, &QToolButton::clicked, txtHelp, &QTextBrowser::backward);
  connect(btnForward, &QToolButton::clicked, txtHelp, &QTextBrowser::forward);
  connect(btnContents, &QToolButton::clicked, this, &TfrmHelp::ShowContents);
  connect(txtHelp, &QTextBrowser::backwardAvailable, btnBack, &QToolButton::setEnabled);
  connect(txtHelp, &QTextBrowser::forwardAvailable, btnForward, &QToolButton::setEnabled);
  connect(txtHelp, &QTextBrowser::sourceChanged, this, [this] { UpdateTitle(); });
}

void TfrmHelp::ShowPage(const QString& FileName) {
  const QString folder = HelpFolder();
  // Set again on every page, so a help folder changed after the window was made also applies to
  // relative links.
  txtHelp->setSearchPaths({folder});
  QString file = FileName, fragment;
  // Example: "quickstart.html#top" gives file "quickstart.html" and fragment "top". Splitting it
  // first keeps the # from being read as part of the file name by fromLocalFile.
  const qsizetype hash = file.indexOf(QLatin1Char('#'));
  if (hash >= 0) {
    fragment = file.mid(hash + 1);
    file.truncate(hash);
  }
  QUrl url = QUrl::fromLocalFile(QDir(folder).absoluteFilePath(file));
  if (!fragment.isEmpty()) url.setFragment(fragment);
  txtHelp->setSource(url, QTextDocument::HtmlResource);
  UpdateTitle();
}

void TfrmHelp::ShowContents() { ShowPage(kContents); }

void TfrmHelp::UpdateTitle() {
  const QString title = txtHelp->documentTitle();
  // Example: a page titled "Options" gives "Options" followed by the program's help suffix; an
  // untitled page shows the suffix alone.
  setWindowTitle(title.isEmpty() ? QStringLiteral("Tavora Help") : title + QStringLiteral(" - Tavora Help"));
}

// ---------------------------------------------------------------- commands

void ShowHelpContents() {
  TfrmHelp* w = EnsureWindow();
  w->ShowContents();
  Present(w);
}

namespace {

// A page of the help folder, or the contents when there is none.
void ShowHelpFile(const QString& File) {
  // An empty name, from an unknown topic number or an unmatched keyword, opens the contents
  // instead.
  if (File.isEmpty()) {
    ShowHelpContents();
    return;
  }
  TfrmHelp* w = EnsureWindow();
  w->ShowPage(File);
  Present(w);
}

}  // namespace

void ShowHelpTopic(int Context) { ShowHelpFile(HelpFileForTopic(Context)); }

void ShowHelpKeyword(const QString& Keyword) { ShowHelpFile(HelpFileForKeyword(Keyword)); }

void InstallHelpHandlers() {
  // Each call replaces both callbacks. For a tip, a topic number above 0 wins; otherwise its
  // keyword is used, and an empty keyword leads to the contents.
  TwizBase::OnShowHelp = [](int HelpContext) { ShowHelpTopic(HelpContext); };
  OnTipHelp = [](int AContextId, const QString& AKeyword) {
    if (AContextId > 0)
      ShowHelpTopic(AContextId);
    else
      ShowHelpKeyword(AKeyword);
  };
}

// Null once the window has been deleted.
TfrmHelp* HelpWindow() { return Window(); }

void CloseHelpWindow() {
  QPointer<TfrmHelp>& w = Window();
  // Deleting a null pointer does nothing, so this may run when no window exists; the QPointer is
  // cleared so EnsureWindow makes a new window.
  delete w.data();
  w = nullptr;
}
