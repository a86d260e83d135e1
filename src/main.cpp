#include "Printing/app/Preview.h"
#include "Printing/app/modSharedU.h"
#include "platform/Application.h"
#include "platform/Version.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  // Answered before any window system is touched, so it works anywhere.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
      std::printf("Tavora %s\n", TAVORA_VERSION);
      return 0;
    }
  }

  TApplication app(argc, argv);
  // The settings and shared tables outlive the main window.
  TmodShared shared;
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Tavora"));
  window.resize(1024, 700);
  // The document editor fills the window until the full main window with
  // its browser pane is in place.
  TfrmPreview* editor = frmPreview();
  window.setCentralWidget(editor);
  editor->OnStatus = [&window](QObject*, const QString& Status, float) { window.statusBar()->showMessage(Status); };
  editor->OnPageStatus = [&window](QObject*, const QString& Text) { window.statusBar()->showMessage(Text); };
  QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
  file->addActions({editor->actNew, editor->actAdd, editor->actAddTextItem, editor->actPrint, editor->actPrintSetup});
  QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->addActions({editor->actUndo, editor->actRedo, editor->actSelectAll, editor->actSelectNone, editor->actRemove});
  window.menuBar()->addMenu(editor->tmnuItem)->setText(QStringLiteral("&Item"));
  window.menuBar()->addMenu(editor->tmnuPage)->setText(QStringLiteral("&Page"));
  editor->PrintPreview->Loaded();
  window.show();
  editor->AfterEmbed();
  const int rc = app.exec();
  FreePreview();
  return rc;
}
