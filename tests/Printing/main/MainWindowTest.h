#pragma once

// The fixture of the main window's tests.

#include "Printing/app/MainU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "TestSupport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The main window on a test printer with its own settings, the start-up
// dialog and tips silenced, serving a socket of its own and keeping its
// document for recovery in a folder of its own.
class MainTest : public ::testing::Test {
protected:
  MainTest() : printer({TTestPrinter::TInfo()}) {
    shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/tavora.data"));
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
    shared->GetIniFile().WriteBool(QStringLiteral("Dialogs"), QStringLiteral("Start-up Dialog"), false);
    SetTipsEnabled(false);
    TfrmMain::InstanceServerName = dir.filePath(QStringLiteral("instance.socket"));
    TfrmMain::RecoveryFolder = dir.filePath(QStringLiteral("recovery"));
  }
  ~MainTest() override {
    window.reset();
    TfrmMain::InstanceServerName.clear();
    TfrmMain::RecoveryFolder.clear();
  }

  // The window as the program entry makes it.
  TfrmMain& Open(const QStringList& Args = {}) {
    window = StartMainWindow(Args);
    return *window;
  }
  TPrintPreview& Doc() { return *window->Preview()->PrintPreview; }
  QString Picture(const QString& Name) { return WritePicture(dir, Name, 40, 30); }

  TTestPrinterScope printer;
  QTemporaryDir dir;
  std::unique_ptr<TmodShared> shared;
  std::unique_ptr<TfrmMain> window;
};
