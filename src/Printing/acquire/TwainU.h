#pragma once

// The TWAIN layer: one per process, walking the standard's
// states 1 (nothing loaded) to 7 (transferring) with the standard's
// operations and triplets. Its source manager is ours, over libsane: the
// data sources are SANE devices, the source's user interface is a scan
// dialog built from the device's options, and a native transfer is one
// SANE image read into a bitmap in memory (SaneU).
//
// Every call is made on the GUI thread. SANE's blocking calls run on a
// worker thread meanwhile, so the windows keep painting and the progress
// dialog's Cancel reaches the device.

#include <QString>

#include <cstdint>
#include <functional>

class QImage;
class QPainter;
class QWidget;

// --- The standard's types and constants -------------------------------------------------

using TW_UINT16 = std::uint16_t;
using TW_UINT32 = std::uint32_t;
using TW_INT16 = std::int16_t;
using TW_BOOL = std::uint16_t;
using TW_MEMREF = void*;
using TW_STR32 = char[34];
// A device-independent bitmap in memory (a native transfer's image).
struct TDib;
using TW_HANDLE = TDib*;

struct TW_VERSION {
  TW_UINT16 MajorNum = 0;
  TW_UINT16 MinorNum = 0;
  TW_UINT16 Language = 0;
  TW_UINT16 Country = 0;
  TW_STR32 Info = {};
};

struct TW_IDENTITY {
  TW_UINT32 Id = 0;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor = 0;
  TW_UINT16 ProtocolMinor = 0;
  TW_UINT32 SupportedGroups = 0;
  TW_STR32 Manufacturer = {};
  TW_STR32 ProductFamily = {};
  TW_STR32 ProductName = {};
};
using pTW_IDENTITY = TW_IDENTITY*;

struct TW_USERINTERFACE {
  TW_BOOL ShowUI = 0;
  TW_BOOL ModalUI = 0;
  QWidget* hParent = nullptr;
};

struct TW_PENDINGXFERS {
  TW_UINT16 Count = 0;  // 0xFFFF (-1): more, number unknown (a document feeder)
  TW_UINT32 EOJ = 0;
};

struct TW_STATUS {
  TW_UINT16 ConditionCode = 0;
  TW_UINT16 Reserved = 0;
};

struct TW_EVENT {
  TW_MEMREF pEvent = nullptr;  // the QEvent offered
  TW_UINT16 TWMessage = 0;
};

enum : TW_UINT32 { DG_CONTROL = 0x0001, DG_IMAGE = 0x0002 };

enum : TW_UINT16 {
  DAT_NULL = 0x0000,
  DAT_CAPABILITY = 0x0001,
  DAT_EVENT = 0x0002,
  DAT_IDENTITY = 0x0003,
  DAT_PARENT = 0x0004,
  DAT_PENDINGXFERS = 0x0005,
  DAT_STATUS = 0x0008,
  DAT_USERINTERFACE = 0x0009,
  DAT_IMAGENATIVEXFER = 0x0104,
};

enum : TW_UINT16 {
  MSG_NULL = 0x0000,
  MSG_GET = 0x0001,
  MSG_RESET = 0x0007,
  MSG_XFERREADY = 0x0101,
  MSG_CLOSEDSREQ = 0x0102,
  MSG_OPENDSM = 0x0301,
  MSG_CLOSEDSM = 0x0302,
  MSG_OPENDS = 0x0401,
  MSG_CLOSEDS = 0x0402,
  MSG_USERSELECT = 0x0403,
  MSG_DISABLEDS = 0x0501,
  MSG_ENABLEDS = 0x0502,
  MSG_PROCESSEVENT = 0x0601,
  MSG_ENDXFER = 0x0701,
};

enum : TW_UINT16 {
  TWRC_SUCCESS = 0,
  TWRC_FAILURE = 1,
  TWRC_CHECKSTATUS = 2,
  TWRC_CANCEL = 3,
  TWRC_DSEVENT = 4,
  TWRC_NOTDSEVENT = 5,
  TWRC_XFERDONE = 6,
  TWRC_ENDOFLIST = 7,
};

enum : TW_UINT16 {
  TWCC_SUCCESS = 0,
  TWCC_BUMMER = 1,
  TWCC_LOWMEMORY = 2,
  TWCC_NODS = 3,
  TWCC_MAXCONNECTIONS = 4,
  TWCC_OPERATIONERROR = 5,
  TWCC_BADCAP = 6,
  TWCC_BADPROTOCOL = 9,
  TWCC_BADVALUE = 10,
  TWCC_SEQERROR = 11,
  TWCC_BADDEST = 12,
  TWCC_DENIED = 16,
  TWCC_PAPERJAM = 20,
  TWCC_CHECKDEVICEONLINE = 23,
  TWCC_NOMEDIA = 29,
};

enum : TW_UINT16 { TWLG_USA = 13, TWCY_USA = 1 };

// Our source manager's entry point (the standard's DSM_Entry).
TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData);

// --- The layer --------------------------------------------------------------------------

// The most images one acquisition keeps.
constexpr int kMaxTwainImages = 999;

// The steps whose failure is recorded as the acquisition's first error.
enum TTwainErrorCode : int {
  teNone = 0,
  teProxyWindow = 1,
  teLoadManager = 2,
  teOpenManager = 3,
  teOpenSource = 4,
  teEnableSource = 5,
  teTransfer = 6,  // ours: a transfer that failed (the images before it are kept)
};

struct TTwainError {
  int Code = teNone;
  TW_UINT16 ReturnCode = TWRC_SUCCESS;
  TW_UINT16 ConditionCode = TWCC_SUCCESS;  // read with DG_CONTROL/DAT_STATUS/MSG_GET
};

// The user picks a source in the source manager's selection dialog (the
// SANE devices); the choice becomes the default source. True when a source
// was chosen. Window may be null.
bool TWAIN_SelectImageSource(QWidget* Window);
// Acquires from the default source through its scan dialog, with Window
// (may be null) disabled meanwhile; answers the last image, or nullptr.
// PixelTypes: none are negotiated (the program asks for none).
TW_HANDLE AcquireImages(QWidget* Window, unsigned PixelTypes);
// The images of the last acquisition: 0 .. ImageCount() - 1. They belong to
// the caller, who frees them with FreeDib.
int ImageCount();
TW_HANDLE ImageHandle(int Index);
int DibWidth(TW_HANDLE Handle);
int DibHeight(TW_HANDLE Handle);
// Copies Width x Height pixels of the bitmap from (SourceX, SourceY),
// unscaled, to (X, Y) of the device.
void DrawDib(QPainter& DC, int X, int Y, int Width, int Height, TW_HANDLE Handle, int SourceX, int SourceY);
void FreeDib(TW_HANDLE Handle);
// The bitmap behind a handle: Format_Mono (line-art), Format_Grayscale8 or
// Format_RGB888; nullptr for no handle.
const QImage* DibBitmap(TW_HANDLE Handle);
// Shows the message in the warning box "TWAIN Error".
void TWAIN_ReportLastError(const QString& Message);

// The state (1 to 7), the application's identity and the first error of the
// last acquisition.
int TWAIN_State();
const TW_IDENTITY& TWAIN_AppIdentity();
const TTwainError& TWAIN_LastError();

// Where the source manager keeps the default source (the SANE device name
// chosen last); unassigned, it is kept for the session only.
extern std::function<QString()> TWAIN_ReadDefaultSource;
extern std::function<void(const QString& DeviceName)> TWAIN_WriteDefaultSource;
