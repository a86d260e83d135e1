/*
 * Puts a TWAIN-style acquisition layer on top of SANE. TLayer walks the TWAIN states from 1 to 7
 * through CallDSM, which goes to DSM_Entry and then TSourceManager::Entry; Entry dispatches on DG,
 * DAT and MSG and holds at most one open TSaneSource. A TSaneSource wraps a SANE handle, shows the
 * scan dialog, runs the flatbed or feeder batch and posts TTwainEvent messages to the
 * application's window. AcquireImages enables the source and then waits in a nested QEventLoop
 * while THookFilter passes each event to EventHook. MSG_XFERREADY leads to TransferAll and
 * MSG_CLOSEDSREQ to DisableSource, and TShutDownGuard steps back to state 1 when the call ends.
 */
#include "Printing/acquire/TwainU.h"

#include "Printing/acquire/SaneU.h"
#include "Printing/acquire/TwainDialogsU.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstring>
#include <memory>

// The object behind a TW_HANDLE: NativeXfer creates it with new and FreeDib deletes it.
struct TDib {
  QImage Image;
};

// Optional store for the default device across sessions; when the reader is empty, TSourceManager
// keeps the default in SessionDefault for this session only.
std::function<QString()> TWAIN_ReadDefaultSource;
std::function<void(const QString& DeviceName)> TWAIN_WriteDefaultSource;

namespace {

// Texts for TWAIN_ReportLastError; kOpenManager is also shown when a call arrives while an
// acquisition is under way.
const QString kLoadManager = QStringLiteral("Unable to load Source Manager (SANE)");
const QString kOpenManager = QStringLiteral("Unable to open Source Manager (SANE)");
const QString kOpenSource = QStringLiteral("Unable to open default Data Source.");
const QString kEnableSource = QStringLiteral("Failed to enable Data Source.");

// Zero-fills the whole field and copies at most sizeof(TW_STR32) - 2 Latin-1 bytes, so a longer
// name is cut and the field always ends in at least two zero bytes.
void CopyStr(TW_STR32& Target, const QString& Text) {
  std::memset(Target, 0, sizeof(TW_STR32));
  const QByteArray bytes = Text.toLatin1().left(int(sizeof(TW_STR32)) - 2);
  std::memcpy(Target, bytes.constData(), size_t(bytes.size()));
}

// The cursor of a window the user works in, whatever the caller's cursor.
class TCursorOverride {
public:
  // Sets a cursor only when the application is a QGuiApplication, so it does nothing under a plain
  // QCoreApplication; FActive makes the destructor restore only what this object set.
  explicit TCursorOverride(Qt::CursorShape Shape) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Shape);
      FActive = true;
    }
  }
  ~TCursorOverride() {
    if (FActive) QGuiApplication::restoreOverrideCursor();
  }
  TCursorOverride(const TCursorOverride&) = delete;
  TCursorOverride& operator=(const TCursorOverride&) = delete;

private:
  bool FActive = false;
};

// The parent for a window of the source manager or a source: the
// application's window when it is shown, else the active window.
QWidget* DialogParent(QWidget* Window) {
  // A window that is not visible, such as the proxy from MakeProxyWindow, would make a poor
  // parent, so the active window is used instead, which may be null.
  if (Window && Window->isVisible()) return Window;
  return QApplication::activeWindow();
}

// A message a source posts to the application's window.
const QEvent::Type kTwainEventType = QEvent::Type(QEvent::registerEventType());

// Serial ties the message to one Enable; ProcessEvent claims it only while the source's FSerial
// still matches, so an event left from an earlier enable is not claimed.
class TTwainEvent : public QEvent {
public:
  TTwainEvent(TW_UINT16 AMsg, quint64 ASerial) : QEvent(kTwainEventType), Msg(AMsg), Serial(ASerial) {}
  TW_UINT16 Msg;
  quint64 Serial;
};

// Shared by every source and incremented on each Enable, so two enables never share a serial.
quint64 GEnableSerial = 0;

// Maps a failed SANE status to the condition code that DAT_STATUS reports; any status not listed,
// such as an I/O error, becomes TWCC_OPERATIONERROR.
TW_UINT16 ConditionOf(SANE_Status Status) {
  switch (Status) {
    case SANE_STATUS_JAMMED: return TWCC_PAPERJAM;
    case SANE_STATUS_NO_DOCS: return TWCC_NOMEDIA;
    case SANE_STATUS_NO_MEM: return TWCC_LOWMEMORY;
    case SANE_STATUS_ACCESS_DENIED: return TWCC_DENIED;
    case SANE_STATUS_COVER_OPEN:
    case SANE_STATUS_DEVICE_BUSY: return TWCC_CHECKDEVICEONLINE;
    case SANE_STATUS_INVAL:
    case SANE_STATUS_UNSUPPORTED: return TWCC_BADVALUE;
    default: return TWCC_OPERATIONERROR;
  }
}

// Matches without regard to case, so "ADF Duplex" or "Automatic Document Feeder" counts as a
// feeder; "Flatbed" or an empty string (the device has no active "source" option) counts as a
// flatbed.
bool IsFeederSource(const QString& Source) {
  const QString s = Source.toLower();
  return s.contains(QLatin1String("feeder")) || s.contains(QLatin1String("adf")) ||
         s.contains(QLatin1String("duplex"));
}

// --- A data source: one open SANE device --------------------------------------------------

class TSaneSource : public QObject {
public:
  // Filled by TSourceManager::FillIdentity; Entry routes calls to this source by comparing
  // pDest->Id with Identity.Id.
  TW_IDENTITY Identity;
  QByteArray DeviceName;
  QString Title;
  SANE_Handle Handle = nullptr;
  // Condition of the last failure, read and reset to TWCC_SUCCESS by DAT_STATUS/MSG_GET with this
  // source as destination.
  TW_UINT16 Condition = TWCC_SUCCESS;
  // Status of the last transfer, used by TransferAll for the text of its error message.
  SANE_Status LastStatus = SANE_STATUS_GOOD;

  // Disabling cancels a running batch and closes the progress; the handle itself is closed by
  // TSourceManager::CloseSource.
  ~TSaneSource() override { Disable(); }

  // A second Enable fails with TWCC_SEQERROR and a null hParent with TWCC_BADVALUE. The work is
  // deferred with a zero timer so Enable returns first; the timer's context is FUiContext, so a
  // Disable before it fires drops it.
  TW_UINT16 Enable(const TW_USERINTERFACE& UI) {
    if (FEnabled || !UI.hParent) {
      Condition = FEnabled ? TWCC_SEQERROR : TWCC_BADVALUE;
      return TWRC_FAILURE;
    }
    FEnabled = true;
    FTarget = UI.hParent;
    FSerial = ++GEnableSerial;
    FPending = 0;
    FUiContext = std::make_unique<QObject>();
    if (UI.ShowUI)
      QTimer::singleShot(0, FUiContext.get(), [this] { ShowUserInterface(); });
    else
      QTimer::singleShot(0, FUiContext.get(), [this] { ReadyToTransfer(); });
    return TWRC_SUCCESS;
  }

  // FEnabled is cleared before FinishBatch so that no message gets posted; removePostedEvents then
  // drops messages already queued for the window, which would otherwise arrive after the disable.
  TW_UINT16 Disable() {
    if (!FEnabled) return TWRC_SUCCESS;
    FEnabled = false;
    FUiContext.reset();
    FinishBatch(false);
    if (FTarget) QCoreApplication::removePostedEvents(FTarget, kTwainEventType);
    return TWRC_SUCCESS;
  }

  // pEvent must point to a QEvent. Only a TTwainEvent of the current enable is claimed, and its
  // Msg becomes the TWAIN message; every other event gives MSG_NULL and TWRC_NOTDSEVENT.
  TW_UINT16 ProcessEvent(TW_EVENT& Event) {
    Event.TWMessage = MSG_NULL;
    const auto* e = static_cast<QEvent*>(Event.pEvent);
    if (FEnabled && e && e->type() == kTwainEventType) {
      const auto* te = static_cast<const TTwainEvent*>(e);
      if (te->Serial == FSerial) {
        Event.TWMessage = te->Msg;
        return TWRC_DSEVENT;
      }
    }
    return TWRC_NOTDSEVENT;
  }

  // DG_IMAGE/DAT_IMAGENATIVEXFER/MSG_GET: one image.
  TW_UINT16 NativeXfer(TW_HANDLE& Out) {
    // FPending of 0 means no transfer is ready, e.g. before MSG_XFERREADY or after the batch
    // ended. The progress dialog is created on the first page and reused for the following ones.
    Out = nullptr;
    if (!FEnabled || FPending == 0) {
      Condition = TWCC_SEQERROR;
      return TWRC_FAILURE;
    }
    ShowProgress();
    ++FPage;
    FProgressDialog->SetStatus(FFeeder ? QStringLiteral("Scanning page %1...").arg(FPage)
                                       : QStringLiteral("Scanning..."));
    SANE_Status status = SANE_STATUS_GOOD;
    QImage image;
    // EndXfer could not start this page: its stored status is reported now, once, without touching
    // the device again.
    if (!FStarted && FStartStatus != SANE_STATUS_GOOD) {
      status = FStartStatus;  // the feeder failed to start this page
      FStartStatus = SANE_STATUS_GOOD;
    } else {
      // A start made by EndXfer serves exactly one read, so the flag is taken and cleared here.
      const bool started = FStarted;
      FStarted = false;
      // From now on the device may be mid-frame, so FinishBatch has to cancel it.
      FInBatch = true;
      const SANE_Handle handle = Handle;
      const int page = FPage;
      Sane::TSaneProgress& progress = FProgress;
      progress.Reset();
      // status and image are read right after Run, so the lambda fills the caller's locals through
      // references.
      Sane::TSaneWorker::Instance().Run([&] {
        if (!started) {
          if (Sane::OnBeforeStart) Sane::OnBeforeStart(handle, page);
          status = sane_start(handle);
          if (status != SANE_STATUS_GOOD) return;
        }
        status = Sane::ReadImage(handle, image, progress);
      });
    }
    // Cancelled while the device delivered: what came is no picture (some
    // backends end a cancelled frame as if it were complete).
    if (FCancelled) status = SANE_STATUS_CANCELLED;
    LastStatus = status;
    if (status == SANE_STATUS_GOOD) {
      // The caller owns the image from here and frees it with FreeDib.
      Out = new TDib{image};
      return TWRC_XFERDONE;
    }
    // Every failed or cancelled page puts the device back to idle before its status is classified.
    CancelDevice();
    // A feeder that runs out of paper while the next page is read has
    // simply no more pages (some devices say so only then).
    if (status == SANE_STATUS_NO_DOCS && FFeeder && FPage > 1) {
      FFeederEmpty = true;
      return TWRC_CANCEL;
    }
    // FCancelled is set here as well, so that EndXfer stops feeding after a device-side cancel.
    if (status == SANE_STATUS_CANCELLED || FCancelled) {
      FCancelled = true;
      LastStatus = SANE_STATUS_CANCELLED;
      return TWRC_CANCEL;
    }
    Condition = ConditionOf(status);
    return TWRC_FAILURE;
  }

  // DG_CONTROL/DAT_PENDINGXFERS/MSG_ENDXFER: a feeder is asked for its next
  // page; a flatbed gives one image per Scan.
  TW_UINT16 EndXfer(TW_PENDINGXFERS& Pending) {
    // Called only after a transfer; FPending of 0 gives TWCC_SEQERROR. A flatbed (FPending 1)
    // always ends here. A feeder starts its next page at once, so the count tells the application
    // whether more pages come.
    if (FPending == 0) {
      Condition = TWCC_SEQERROR;
      return TWRC_FAILURE;
    }
    if (FCancelled || FFeederEmpty || !FFeeder) {
      FPending = 0;
    } else {
      if (FProgressDialog) FProgressDialog->SetStatus(QStringLiteral("Feeding page %1...").arg(FPage + 1));
      SANE_Status status = SANE_STATUS_GOOD;
      const SANE_Handle handle = Handle;
      const int page = FPage + 1;
      FProgress.Reset();
      Sane::TSaneWorker::Instance().Run([&] {
        if (Sane::OnBeforeStart) Sane::OnBeforeStart(handle, page);
        status = sane_start(handle);
      });
      // The page is started, and the next NativeXfer skips sane_start; -1 keeps the count unknown.
      if (status == SANE_STATUS_GOOD && !FCancelled) {
        FStarted = true;
        FPending = -1;
      } else if (status == SANE_STATUS_NO_DOCS || status == SANE_STATUS_CANCELLED || FCancelled) {
        FPending = 0;  // the feeder is empty, or the user stopped it
      } else {
        FStartStatus = status;  // reported by the next transfer
        FPending = -1;
      }
    }
    // -1 is reported as 0xFFFF, the TWAIN count for an unknown number of pages.
    Pending.Count = FPending < 0 ? TW_UINT16(0xFFFF) : TW_UINT16(FPending);
    // The batch is over, so the source asks to be closed; the application disables it on
    // MSG_CLOSEDSREQ.
    if (FPending == 0) FinishBatch(true);
    return TWRC_SUCCESS;
  }

  // DG_CONTROL/DAT_PENDINGXFERS/MSG_RESET.
  TW_UINT16 ResetXfers(TW_PENDINGXFERS& Pending) {
    // Drops the remaining pages and ends the batch; unlike EndXfer it works in any state.
    FPending = 0;
    Pending.Count = 0;
    FinishBatch(true);
    return TWRC_SUCCESS;
  }

private:
  void Post(TW_UINT16 Msg) {
    // Nothing is posted while the source is disabled or once the window (a QPointer) is gone.
    if (FEnabled && FTarget) QCoreApplication::postEvent(FTarget, new TTwainEvent(Msg, FSerial));
  }

  // The source's own user interface: the scan dialog.
  void ShowUserInterface() {
    QPointer<TSaneSource> self(this);
    int result = QDialog::Rejected;
    {
      TdlgScan dialog(Handle, Title, DialogParent(qobject_cast<QWidget*>(FTarget.data())));
      // AcquireImages disables the caller's window, which would otherwise disable this child
      // dialog as well.
      dialog.setEnabled(true);  // the application's window is disabled meanwhile
      const TCursorOverride arrow(Qt::ArrowCursor);
      result = Dialogs::ShowModal(dialog, QStringLiteral("Scan from %1").arg(Title));
    }
    if (!self || !FEnabled) return;
    // Scan starts the batch; Cancel or closing the dialog makes the source ask to be closed.
    if (result == QDialog::Accepted)
      ReadyToTransfer();
    else
      Post(MSG_CLOSEDSREQ);
  }

  // Reads the "source" option on the worker to choose feeder or flatbed, then resets all batch
  // state. E.g. source "ADF Front" gives FPending -1, a flatbed gives 1.
  void ReadyToTransfer() {
    QString source;
    const SANE_Handle handle = Handle;
    Sane::TSaneWorker::Instance().Run([&] {
      const Sane::TSaneOptions options = Sane::ReadOptions(handle);
      if (const Sane::TSaneOption* o = Sane::FindOption(options, "source"); o && o->IsActive())
        source = o->Value.toString();
    });
    FFeeder = IsFeederSource(source);
    FPending = FFeeder ? -1 : 1;
    FPage = 0;
    FCancelled = false;
    FFeederEmpty = false;
    FStarted = false;
    FStartStatus = SANE_STATUS_GOOD;
    Post(MSG_XFERREADY);
  }

  void ShowProgress() {
    // Created once per batch; FinishBatch destroys it.
    if (FProgressDialog) return;
    FProgressDialog =
        std::make_unique<TdlgScanProgress>(FProgress, DialogParent(qobject_cast<QWidget*>(FTarget.data())));
    FProgressDialog->setEnabled(true);
    // Calls sane_cancel directly rather than through the worker, because the read that should stop
    // may be running there.
    FProgressDialog->OnCancel = [this] {
      // SANE allows sane_cancel while another thread is in sane_read.
      FCancelled = true;
      if (Handle) sane_cancel(Handle);
    };
    FProgressCursor = std::make_unique<TCursorOverride>(Qt::ArrowCursor);
    FProgressDialog->show();
  }

  // Returns the device to idle after a failed or cancelled image.
  void CancelDevice() {
    const SANE_Handle handle = Handle;
    Sane::TSaneWorker::Instance().Run([handle] { sane_cancel(handle); });
  }

  // The batch of transfers is over: the device goes back to idle, the
  // progress closes and, the user interface being closed, the source asks
  // to be closed.
  void FinishBatch(bool AskToClose) {
    // FInBatch is set only once NativeXfer has touched the device, so a batch without any read
    // sends no cancel.
    if (FInBatch) {
      FInBatch = false;
      CancelDevice();
    }
    FStarted = false;
    FPending = 0;
    FProgressDialog.reset();
    FProgressCursor.reset();
    if (AskToClose) Post(MSG_CLOSEDSREQ);
  }

  // FTarget is a QPointer, so a destroyed window turns Post into a no-op. FUiContext exists only
  // while enabled and is the context of the deferred start in Enable.
  bool FEnabled = false;
  QPointer<QObject> FTarget;
  quint64 FSerial = 0;
  std::unique_ptr<QObject> FUiContext;
  int FPending = 0;  // -1: a feeder with pages to come
  bool FFeeder = false;
  bool FStarted = false;  // the next page was started by EndXfer
  SANE_Status FStartStatus = SANE_STATUS_GOOD;
  bool FInBatch = false;
  bool FCancelled = false;
  bool FFeederEmpty = false;
  int FPage = 0;
  Sane::TSaneProgress FProgress;
  std::unique_ptr<TdlgScanProgress> FProgressDialog;
  std::unique_ptr<TCursorOverride> FProgressCursor;
};

// --- The source manager -------------------------------------------------------------------

struct TSourceManager {
  // Loaded follows LoadSourceManager and UnloadSourceManager, Open follows MSG_OPENDSM and
  // MSG_CLOSEDSM. Source holds at most one open device; OpenSource refuses a second one with
  // TWCC_MAXCONNECTIONS.
  bool Loaded = false;
  bool Open = false;
  QPointer<QWidget> Parent;
  TW_UINT16 Condition = TWCC_SUCCESS;
  std::unique_ptr<TSaneSource> Source;
  // Each FillIdentity takes a new id, so the identity from MSG_USERSELECT and the one from a later
  // MSG_OPENDS have different Ids.
  TW_UINT32 NextId = 1;
  QString SessionDefault;                    // without a store
  // Filled by UserSelect; OpenSource looks the default device up here to get its vendor and model
  // without listing the devices again.
  QList<TSaneDeviceInfo> KnownDevices;       // listed in this session

  QString DefaultSource() const { return TWAIN_ReadDefaultSource ? TWAIN_ReadDefaultSource() : SessionDefault; }
  void SetDefaultSource(const QString& Name) {
    SessionDefault = Name;
    if (TWAIN_WriteDefaultSource) TWAIN_WriteDefaultSource(Name);
  }

  // Sets the manager's own condition, which DAT_STATUS reports when pDest is null.
  TW_UINT16 Fail(TW_UINT16 Code) {
    Condition = Code;
    return TWRC_FAILURE;
  }

  // SANE_FALSE also asks for devices found on the network, not only local ones. A failure or a
  // null list gives an empty list. Every caller runs it on the worker.
  static QList<TSaneDeviceInfo> ListDevices() {
    QList<TSaneDeviceInfo> devices;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list)
      for (const SANE_Device** d = list; *d; ++d)
        devices.append({QString::fromLocal8Bit((*d)->name), QString::fromLocal8Bit((*d)->vendor),
                        QString::fromLocal8Bit((*d)->model), QString::fromLocal8Bit((*d)->type)});
    return devices;
  }

  // The device name goes into Version.Info; ProductName falls back to the name when the model is
  // empty.
  void FillIdentity(TW_IDENTITY& Id, const TSaneDeviceInfo& Info) {
    Id = TW_IDENTITY();
    Id.Id = NextId++;
    Id.Version.MajorNum = 1;
    Id.Version.Language = TWLG_USA;
    Id.Version.Country = TWCY_USA;
    CopyStr(Id.Version.Info, Info.Name);
    Id.ProtocolMajor = 1;
    Id.ProtocolMinor = 6;
    Id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyStr(Id.Manufacturer, Info.Vendor);
    CopyStr(Id.ProductFamily, Info.Type);
    CopyStr(Id.ProductName, Info.Model.isEmpty() ? Info.Name : Info.Model);
  }

  // The list is made with a busy cursor, which is dropped before the dialog appears. Cancel, or an
  // accept with nothing chosen, gives TWRC_CANCEL and leaves Id untouched. A choice becomes the
  // default and Id is filled from the matching device.
  TW_UINT16 UserSelect(TW_IDENTITY& Id) {
    QList<TSaneDeviceInfo> devices;
    {
      // Looking for network scanners can take seconds.
      const TCursorOverride busy(Qt::BusyCursor);
      Sane::TSaneWorker::Instance().Run([&] { devices = ListDevices(); });
    }
    KnownDevices = devices;
    TdlgSelectSource dialog(devices, DefaultSource(), DialogParent(Parent));
    dialog.setEnabled(true);
    const TCursorOverride arrow(Qt::ArrowCursor);
    QStringList names;
    for (const TSaneDeviceInfo& d : devices) names.append(d.DisplayName());
    const int result = Dialogs::ShowModal(
        dialog, devices.isEmpty() ? QStringLiteral("No scanner was found.") : names.join(QStringLiteral("; ")));
    const QString chosen = dialog.SelectedName();
    if (result != QDialog::Accepted || chosen.isEmpty()) return TWRC_CANCEL;
    SetDefaultSource(chosen);
    for (const TSaneDeviceInfo& d : devices)
      if (d.Name == chosen) FillIdentity(Id, d);
    return TWRC_SUCCESS;
  }

  // Opens the default source, else the first device there is.
  TW_UINT16 OpenSource(TW_IDENTITY& Id) {
    if (Source) return Fail(TWCC_MAXCONNECTIONS);
    const QByteArray wanted = DefaultSource().toLocal8Bit();
    SANE_Handle handle = nullptr;
    SANE_Status status = SANE_STATUS_INVAL;
    TSaneDeviceInfo info;
    // If the default was not listed in this session, info stays empty apart from the name set
    // after the open, so its DisplayName is just the device name.
    for (const TSaneDeviceInfo& d : KnownDevices)
      if (d.Name.toLocal8Bit() == wanted) info = d;
    const TCursorOverride busy(Qt::BusyCursor);
    Sane::TSaneWorker::Instance().Run([&] {
      if (!wanted.isEmpty()) {
        status = sane_open(wanted.constData(), &handle);
        if (status == SANE_STATUS_GOOD && info.Name.isEmpty()) info.Name = QString::fromLocal8Bit(wanted);
      }
      if (status != SANE_STATUS_GOOD) {
        const QList<TSaneDeviceInfo> devices = ListDevices();
        if (!devices.isEmpty()) {
          info = devices.first();
          status = sane_open(info.Name.toLocal8Bit().constData(), &handle);
        }
      }
    });
    // Both the status and the handle are checked before a source is made.
    if (status != SANE_STATUS_GOOD || !handle) return Fail(TWCC_NODS);
    Source = std::make_unique<TSaneSource>();
    Source->Handle = handle;
    Source->DeviceName = info.Name.toLocal8Bit();
    // E.g. "Acme Scan (test:0)", or only "test:0" when there is no vendor or model.
    Source->Title = info.DisplayName() == info.Name ? info.Name
                                                   : QStringLiteral("%1 (%2)").arg(info.DisplayName(), info.Name);
    FillIdentity(Source->Identity, info);
    Id = Source->Identity;
    return TWRC_SUCCESS;
  }

  // Disables the source first, so its batch is cancelled and its messages dropped, then destroys
  // it and only then closes the SANE handle on the worker.
  TW_UINT16 CloseSource() {
    if (!Source) return Fail(TWCC_NODS);
    Source->Disable();
    const SANE_Handle handle = Source->Handle;
    Source.reset();
    Sane::TSaneWorker::Instance().Run([handle] { sane_close(handle); });
    return TWRC_SUCCESS;
  }

  // A null origin is refused. DAT_PARENT is handled before the check that the manager is open,
  // because MSG_OPENDSM is what opens it; pData is a QWidget** for the parent window.
  TW_UINT16 Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                  TW_MEMREF pData) {
    if (!pOrigin) return Fail(TWCC_BADVALUE);
    if (DG == DG_CONTROL && DAT == DAT_PARENT) {
      if (MSG == MSG_OPENDSM) {
        if (!Loaded || Open) return Fail(TWCC_SEQERROR);
        Open = true;
        Parent = pData ? *static_cast<QWidget**>(pData) : nullptr;
        Condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
      }
      if (MSG == MSG_CLOSEDSM) {
        if (!Open || Source) return Fail(TWCC_SEQERROR);
        Open = false;
        Parent = nullptr;
        return TWRC_SUCCESS;
      }
      return Fail(TWCC_BADPROTOCOL);
    }
    if (!Open) return Fail(TWCC_SEQERROR);
    // With pDest the open source's condition is read, without it the manager's; reading resets the
    // code to TWCC_SUCCESS, so a second read gives TWCC_SUCCESS.
    if (DG == DG_CONTROL && DAT == DAT_STATUS && MSG == MSG_GET) {
      auto* status = static_cast<TW_STATUS*>(pData);
      if (!status) return Fail(TWCC_BADVALUE);
      if (pDest) {
        if (!Source || pDest->Id != Source->Identity.Id) return Fail(TWCC_BADDEST);
        status->ConditionCode = Source->Condition;
        Source->Condition = TWCC_SUCCESS;
      } else {
        status->ConditionCode = Condition;
        Condition = TWCC_SUCCESS;
      }
      return TWRC_SUCCESS;
    }
    // Identity operations go to the manager and need no pDest; MSG_CLOSEDS ignores pData but still
    // requires it.
    if (DG == DG_CONTROL && DAT == DAT_IDENTITY) {
      auto* id = static_cast<TW_IDENTITY*>(pData);
      if (!id) return Fail(TWCC_BADVALUE);
      switch (MSG) {
        case MSG_USERSELECT: return UserSelect(*id);
        case MSG_OPENDS: return OpenSource(*id);
        case MSG_CLOSEDS: return CloseSource();
        default: return Fail(TWCC_BADPROTOCOL);
      }
    }
    // The rest goes to the open source.
    if (!pDest || !Source || pDest->Id != Source->Identity.Id) return Fail(TWCC_BADDEST);
    TSaneSource& source = *Source;
    if (DG == DG_CONTROL && DAT == DAT_USERINTERFACE) {
      if (!pData) return Fail(TWCC_BADVALUE);
      if (MSG == MSG_ENABLEDS) return source.Enable(*static_cast<TW_USERINTERFACE*>(pData));
      if (MSG == MSG_DISABLEDS) return source.Disable();
    } else if (DG == DG_CONTROL && DAT == DAT_EVENT && MSG == MSG_PROCESSEVENT) {
      if (!pData) return Fail(TWCC_BADVALUE);
      return source.ProcessEvent(*static_cast<TW_EVENT*>(pData));
    } else if (DG == DG_IMAGE && DAT == DAT_IMAGENATIVEXFER && MSG == MSG_GET) {
      if (!pData) return Fail(TWCC_BADVALUE);
      return source.NativeXfer(*static_cast<TW_HANDLE*>(pData));
    } else if (DG == DG_CONTROL && DAT == DAT_PENDINGXFERS) {
      if (!pData) return Fail(TWCC_BADVALUE);
      auto& pending = *static_cast<TW_PENDINGXFERS*>(pData);
      if (MSG == MSG_ENDXFER) return source.EndXfer(pending);
      if (MSG == MSG_RESET) return source.ResetXfers(pending);
    }
    // Any other combination addressed to the source reaches this point, e.g. an MSG other than
    // ENABLEDS or DISABLEDS on DAT_USERINTERFACE.
    source.Condition = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
  }
};

// A function-local static, created on first use and shared by every call.
TSourceManager& Manager() {
  static TSourceManager manager;
  return manager;
}

// --- The layer's state ----------------------------------------------------------------------

using DSMENTRYPROC = TW_UINT16 (*)(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

// State follows the TWAIN states: 1 nothing loaded, 2 libsane initialised, 3 manager open, 4
// source open, 5 enabled, 6 transfer ready, 7 transferring. Images holds up to kMaxTwainImages,
// Last is the newest image, and Loop is set only while AcquireImages waits.
struct TLayer {
  int State = 1;
  DSMENTRYPROC Entry = nullptr;  // the source manager's entry point once loaded
  TW_IDENTITY AppId;
  TW_IDENTITY SourceId;
  TW_UINT16 ReturnCode = TWRC_SUCCESS;
  QPointer<QWidget> Window;
  bool HideUI = false;
  TTwainError Error;
  std::array<TW_HANDLE, kMaxTwainImages> Images{};
  int Count = 0;
  TW_HANDLE Last = nullptr;
  QEventLoop* Loop = nullptr;

  TLayer() {
    AppId.Id = 0;
    AppId.Version.MajorNum = 1;
    AppId.Version.MinorNum = 0;
    AppId.Version.Language = TWLG_USA;
    AppId.Version.Country = TWCY_USA;
    CopyStr(AppId.Version.Info, QStringLiteral("<?>"));
    AppId.ProtocolMajor = 1;
    AppId.ProtocolMinor = 6;
    AppId.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyStr(AppId.Manufacturer, QStringLiteral("<?>"));
    CopyStr(AppId.ProductFamily, QStringLiteral("<?>"));
    CopyStr(AppId.ProductName, QStringLiteral("<?>"));
  }
};

TLayer& Layer() {
  static TLayer layer;
  return layer;
}

// Stores the return code of every call so RecordError can report it; before loading, or after
// unloading, there is no entry and the call fails.
TW_UINT16 CallDSM(pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
  TLayer& l = Layer();
  l.ReturnCode = l.Entry ? l.Entry(&l.AppId, pDest, DG, DAT, MSG, pData) : TW_UINT16(TWRC_FAILURE);
  return l.ReturnCode;
}

// Loading the source manager: libsane initialised.
bool LoadSourceManager() {
  TLayer& l = Layer();
  if (l.State >= 2) return true;
  SANE_Status status = SANE_STATUS_INVAL;
  Sane::TSaneWorker::Instance().Run([&] {
    SANE_Int version = 0;
    status = sane_init(&version, nullptr);
  });
  if (status != SANE_STATUS_GOOD) return false;
  Manager().Loaded = true;
  l.Entry = &DSM_Entry;
  l.State = 2;
  return true;
}

// Open is cleared as well, so a later load starts with a closed manager.
void UnloadSourceManager() {
  TLayer& l = Layer();
  if (l.State < 2) return;
  Manager().Loaded = false;
  Manager().Open = false;
  Sane::TSaneWorker::Instance().Run([] { sane_exit(); });
  l.Entry = nullptr;
  l.State = 1;
}

// The condition code of the last failure (of the source when Source).
TW_UINT16 ReadCondition(bool Source) {
  TLayer& l = Layer();
  TW_STATUS status;
  const TW_UINT16 rc = l.ReturnCode;
  CallDSM(Source ? &l.SourceId : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
  l.ReturnCode = rc;
  return status.ConditionCode;
}

// Only the first error of an acquisition is kept; its return code is taken before ReadCondition
// makes its own call.
void RecordError(int Code, bool Source) {
  TLayer& l = Layer();
  if (l.Error.Code != teNone) return;
  l.Error.Code = Code;
  l.Error.ReturnCode = l.ReturnCode;
  l.Error.ConditionCode = ReadCondition(Source);
}

// Quits once the source is disabled or closed (state 4 or lower) or once an image has arrived.
// E.g. a flatbed page: state 5 with Last set, so the wait ends; a cancelled scan waits for
// MSG_CLOSEDSREQ.
void QuitLoopWhenDone() {
  TLayer& l = Layer();
  if (l.Loop && (l.State <= 4 || l.Last)) l.Loop->quit();
}

// The layer goes to state 4 whatever the call returns.
void DisableSource() {
  TLayer& l = Layer();
  TW_USERINTERFACE ui;
  ui.hParent = l.Window;
  CallDSM(&l.SourceId, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  l.State = 4;
}

// Transferring all images (states 6 and 7).
void TransferAll() {
  TLayer& l = Layer();
  while (l.State == 6) {
    if (l.Count >= kMaxTwainImages) {
      // The list is full: the rest stays on the source.
      TW_PENDINGXFERS pending;
      CallDSM(&l.SourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
      l.State = 5;
      break;
    }
    TW_HANDLE handle = nullptr;
    const TW_UINT16 rc = CallDSM(&l.SourceId, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    if (rc == TWRC_XFERDONE) {
      l.Images[size_t(l.Count)] = handle;
      l.Last = handle;
      ++l.Count;
      l.State = 7;
    } else if (rc == TWRC_CANCEL) {
      l.State = 7;
    } else {
      // The error is recorded before MSG_RESET, because CallDSM would otherwise replace the
      // failing call's return code.
      RecordError(teTransfer, true);
      const SANE_Status status = Manager().Source ? Manager().Source->LastStatus : SANE_STATUS_IO_ERROR;
      TW_PENDINGXFERS pending;
      CallDSM(&l.SourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
      l.State = 5;
      TWAIN_ReportLastError(
          QStringLiteral("Failed to transfer the image: %1.").arg(Sane::StatusText(status)));
    }
    if (l.State == 7) {
      TW_PENDINGXFERS pending;
      CallDSM(&l.SourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
      l.State = pending.Count != 0 ? 6 : 5;
    }
  }
}

// The event hook: a message of the source is claimed and acted upon.
bool EventHook(QEvent* Event) {
  TLayer& l = Layer();
  // Below state 5 no source is enabled, so no event can be one of its messages.
  if (l.State < 5) return false;
  TW_EVENT event;
  event.pEvent = Event;
  const TW_UINT16 rc = CallDSM(&l.SourceId, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  switch (event.TWMessage) {
    case MSG_XFERREADY:
      l.State = 6;
      TransferAll();
      break;
    case MSG_CLOSEDSREQ:
      DisableSource();
      break;
    default:
      break;
  }
  QuitLoopWhenDone();
  // Only the source's own messages are filtered out; all other events reach the window.
  return rc == TWRC_DSEVENT;
}

// Installed on the window only while AcquireImages waits.
class THookFilter : public QObject {
protected:
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override { return EventHook(Event); }
};

// A window for the source manager when the caller has none.
std::unique_ptr<QWidget> MakeProxyWindow() {
  auto proxy = std::make_unique<QWidget>();
  proxy->setObjectName(QStringLiteral("AcquireProxy"));
  proxy->setWindowTitle(QStringLiteral("Acquire Proxy"));
  return proxy;
}

// Steps back to state 1 from wherever the layer is.
void ShutDown() {
  TLayer& l = Layer();
  if (l.State >= 5) DisableSource();
  if (l.State == 4) {
    CallDSM(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &l.SourceId);
    l.State = 3;
  }
  if (l.State == 3) {
    QWidget* parent = l.Window;
    CallDSM(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    l.State = 2;
  }
  UnloadSourceManager();
  l.Window = nullptr;
}

// Runs ShutDown when the call ends, also by an exception.
struct TShutDownGuard {
  ~TShutDownGuard() { ShutDown(); }
};

}  // namespace

// --- The layer's operations --------------------------------------------------------------

TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData) {
  // Every caller shares the one manager from Manager().
  return Manager().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
}

int TWAIN_State() { return Layer().State; }
const TW_IDENTITY& TWAIN_AppIdentity() { return Layer().AppId; }
const TTwainError& TWAIN_LastError() { return Layer().Error; }

// Modal warning parented by DialogParent; the arrow cursor replaces a busy cursor set by the
// caller.
void TWAIN_ReportLastError(const QString& Message) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("TWAIN Error"), Message, QMessageBox::Ok,
                  DialogParent(Layer().Window));
  box.setObjectName(QStringLiteral("TwainError"));
  box.setEnabled(true);
  const TCursorOverride arrow(Qt::ArrowCursor);
  Dialogs::ShowModal(box, Message);
}

// Only from state 1, since a second session cannot start inside one. The guard shuts everything
// down on each return, so only the stored default outlives the call. Returns true only when a
// device was chosen.
bool TWAIN_SelectImageSource(QWidget* Window) {
  TLayer& l = Layer();
  if (l.State != 1) {
    // An acquisition is under way (a nested call).
    TWAIN_ReportLastError(kOpenManager);
    return false;
  }
  std::unique_ptr<QWidget> proxy = Window ? nullptr : MakeProxyWindow();
  QWidget* window = Window ? Window->window() : proxy.get();
  const TShutDownGuard guard;
  l.Window = window;
  if (!LoadSourceManager()) {
    TWAIN_ReportLastError(kLoadManager);
    return false;
  }
  if (CallDSM(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window) != TWRC_SUCCESS) {
    TWAIN_ReportLastError(kOpenManager);
    return false;
  }
  l.State = 3;
  TW_IDENTITY source;
  return CallDSM(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &source) == TWRC_SUCCESS;
}

// Returns the newest image, or null on failure, cancel or a nested call; all images stay available
// through ImageHandle until the caller frees them with FreeDib.
TW_HANDLE AcquireImages(QWidget* Window, unsigned PixelTypes) {
  TLayer& l = Layer();
  if (l.State != 1) {
    TWAIN_ReportLastError(kOpenManager);
    return nullptr;
  }
  // 1. A fresh error record and image list.
  l.Error = TTwainError();
  // The previous acquisition's handles are forgotten here, not freed.
  l.Images.fill(nullptr);
  l.Count = 0;
  l.Last = nullptr;

  // 2. The window and the source manager.
  std::unique_ptr<QWidget> proxy = Window ? nullptr : MakeProxyWindow();
  QWidget* window = Window ? Window->window() : proxy.get();
  const TShutDownGuard guard;
  l.Window = window;
  if (!LoadSourceManager()) {
    RecordError(teLoadManager, false);
    TWAIN_ReportLastError(kLoadManager);
    return nullptr;
  }
  if (CallDSM(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window) != TWRC_SUCCESS) {
    RecordError(teOpenManager, false);
    TWAIN_ReportLastError(kOpenManager);
    return nullptr;
  }
  l.State = 3;

  // 3. The default source.
  l.SourceId = TW_IDENTITY();
  if (CallDSM(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &l.SourceId) != TWRC_SUCCESS) {
    RecordError(teOpenSource, false);
    TWAIN_ReportLastError(kOpenSource);
    return nullptr;
  }
  l.State = 4;

  // 4. Pixel types: the program asks for none, so nothing is negotiated.
  Q_UNUSED(PixelTypes);

  // 5. The source with its user interface.
  TW_USERINTERFACE ui;
  // ModalUI is not set; the scan dialog always runs through Dialogs::ShowModal.
  ui.ShowUI = !l.HideUI;
  ui.ModalUI = 0;
  ui.hParent = window;
  if (CallDSM(&l.SourceId, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
    RecordError(teEnableSource, true);
    TWAIN_ReportLastError(kEnableSource);
    return nullptr;
  }
  l.State = 5;

  // 6. The window disabled, the messages go through the event hook until
  // the images came or the source was closed.
  {
    // Only the caller's own window is disabled and later restored; the proxy is left as it is.
    QPointer<QWidget> disabled = Window ? window : nullptr;
    const bool wasEnabled = disabled && disabled->isEnabled();
    if (disabled) disabled->setEnabled(false);
    const QPointer<QWidget> target = window;
    THookFilter hook;
    target->installEventFilter(&hook);
    QEventLoop loop;
    l.Loop = &loop;
    // The window going away ends the acquisition too.
    const QMetaObject::Connection gone = QObject::connect(target, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Enable only schedules its work, so the state is normally 5 here and the loop runs until
    // QuitLoopWhenDone or the window's destruction ends it.
    if (l.State > 4 && !l.Last) loop.exec();
    QObject::disconnect(gone);
    l.Loop = nullptr;
    // target is a QPointer, so a window destroyed during the wait is not touched.
    if (target) target->removeEventFilter(&hook);
    if (disabled) disabled->setEnabled(wasEnabled);
  }
  // 7. (the guard) Disabled, closed, unloaded.
  return l.Last;
}

int ImageCount() { return Layer().Count; }

// An index out of range gives null, and so does an image already freed.
TW_HANDLE ImageHandle(int Index) {
  const TLayer& l = Layer();
  return Index >= 0 && Index < l.Count ? l.Images[size_t(Index)] : nullptr;
}

int DibWidth(TW_HANDLE Handle) { return Handle ? Handle->Image.width() : 0; }

int DibHeight(TW_HANDLE Handle) { return Handle ? Handle->Image.height() : 0; }

// Draws the Width by Height part at SourceX, SourceY of the image at X, Y without scaling.
void DrawDib(QPainter& DC, int X, int Y, int Width, int Height, TW_HANDLE Handle, int SourceX, int SourceY) {
  if (!Handle || Handle->Image.isNull()) return;
  DC.drawImage(QPoint(X, Y), Handle->Image, QRect(SourceX, SourceY, Width, Height));
}

// Clears the layer's references first, so ImageHandle and Last never return the deleted object.
void FreeDib(TW_HANDLE Handle) {
  if (!Handle) return;
  TLayer& l = Layer();
  // A handle freed is no longer the acquisition's.
  for (int i = 0; i < l.Count; ++i)
    if (l.Images[size_t(i)] == Handle) l.Images[size_t(i)] = nullptr;
  if (l.Last == Handle) l.Last = nullptr;
  delete Handle;
}

// The pointer stays valid until the handle is passed to FreeDib.
const QImage* DibBitmap(TW_HANDLE Handle) { return Handle ? &Handle->Image : nullptr; }
