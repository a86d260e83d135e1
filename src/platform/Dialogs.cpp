/*
 * Routes every dialog the program shows through one of three paths: answers from the current
 * TDialogScript when one is active, a report on stderr with a default answer when no box can be
 * shown, or a real Qt box otherwise. Scripts form a stack through GCurrentScript and each script's
 * FPrevious. Take records each request in FAsked and answers it from the FAnswers queue, while
 * ShowModal takes drivers from a separate queue. A request with no queued answer gets the same
 * result as an unshown box, so a scripted run waits for no input.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>

namespace {

// Top of the script stack; each script's FPrevious points to the one that was current before it.
TDialogScript* GCurrentScript = nullptr;

// Without a screen to show a box on (no application, or the offscreen
// platform of the tests) nobody could answer it: report it on stderr and
// take the default answer instead of blocking forever.
bool CanShowBoxes() {
  // The cast fails for a core-only or GUI-only application, where no widget box can be made.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  return QGuiApplication::platformName() != QLatin1String("offscreen");
}

void ReportUnshown(const char* kind, const QString& text) {
  std::fprintf(stderr, "[%s] %s\n", kind, qPrintable(text));
}

QMessageBox::Icon IconOf(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

QString CaptionOf(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
  }
  return QGuiApplication::applicationDisplayName();
}

struct TButtonMap {
  TMsgDlgBtn Btn;
  QMessageBox::StandardButton Std;
  int Result;
};

// When the YesToAll button is pressed, the earlier entry wins: mrYesToAll if mbYesToAll was asked
// for, else mrAll. mbHelp is never added as a button.
constexpr TButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbAll, QMessageBox::YesToAll, mrAll},
    {mbHelp, QMessageBox::Help, mrNone},
};

// A box that asks for a text, answered from the test script when there is
// one: true then, with Ok and (on OK) the Value answered.
bool ScriptedText(TDialogRequest::TKind Kind, const QString& Caption, const QString& Text, QString& Value, bool& Ok) {
  TDialogScript* s = TDialogScript::Current();
  if (!s) return false;
  TDialogRequest r;
  r.Kind = Kind;
  r.Caption = Caption;
  r.Text = Text;
  r.Value = Value;
  // Only mrOk counts as confirmed, and only then is Value replaced, so a cancel leaves the
  // caller's text unchanged.
  Ok = s->Take(r) == mrOk;
  if (Ok) Value = r.Value;
  return true;
}

}  // namespace

namespace Dialogs {

// Picks the most cautious button offered, in the order Cancel, No, Abort, else mrOk: Yes|No gives
// mrNo, and OK|Cancel gives mrCancel.
int DefaultAnswer(TMsgDlgButtons Buttons) {
  if (Buttons.testFlag(mbCancel)) return mrCancel;
  if (Buttons.testFlag(mbNo)) return mrNo;
  if (Buttons.testFlag(mbAbort)) return mrAbort;
  return mrOk;
}

void ShowMessage(const QString& Msg) {
  // A message is recorded by the script without using a queued answer.
  if (TDialogScript* s = TDialogScript::Current()) {
    TDialogRequest r;
    r.Kind = TDialogRequest::dkMessage;
    r.Text = Msg;
    r.Buttons = mbOK;
    s->Take(r);
    return;
  }
  if (!CanShowBoxes()) {
    ReportUnshown("message", Msg);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), Msg, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

// Under a script the dialog is never executed: its title and Summary are recorded as a message,
// then the next queued driver, if there is one, decides the result.
int ShowModal(QDialog& Dialog, const QString& Summary) {
  if (TDialogScript* s = TDialogScript::Current()) {
    TDialogRequest r;
    r.Kind = TDialogRequest::dkMessage;
    r.Caption = Dialog.windowTitle();
    r.Text = Summary;
    s->Take(r);
    if (const auto driver = s->TakeDriver()) return driver(Dialog);
    return mrNone;
  }
  if (!CanShowBoxes()) {
    ReportUnshown("dialog", Dialog.windowTitle());
    return mrNone;
  }
  return Dialog.exec();
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  Q_UNUSED(HelpCtx);
  // An empty button set becomes OK, so the box never appears without a button.
  if (Buttons == TMsgDlgButtons()) Buttons = mbOK;
  if (TDialogScript* s = TDialogScript::Current()) {
    TDialogRequest r;
    r.Kind = TDialogRequest::dkMessageDlg;
    r.Text = Msg;
    r.DlgType = DlgType;
    r.Buttons = Buttons;
    return s->Take(r);
  }
  if (!CanShowBoxes()) {
    ReportUnshown("question", Msg);
    return DefaultAnswer(Buttons);
  }
  QMessageBox box(IconOf(DlgType), CaptionOf(DlgType), Msg, QMessageBox::NoButton, QApplication::activeWindow());
  for (const TButtonMap& b : kButtons)
    if (Buttons.testFlag(b.Btn) && b.Btn != mbHelp) box.addButton(b.Std);
  box.exec();
  const auto pressed = box.standardButton(box.clickedButton());
  // The pressed button must also be among those asked for; any other result falls through to the
  // default.
  for (const TButtonMap& b : kButtons)
    if (b.Std == pressed && Buttons.testFlag(b.Btn)) return b.Result;
  return DefaultAnswer(Buttons);  // closed with Escape or the window's close box
}

bool InputQuery(const QString& ACaption, const QString& APrompt, QString& Value) {
  bool scriptedOk = false;
  if (ScriptedText(TDialogRequest::dkInputQuery, ACaption, APrompt, Value, scriptedOk)) return scriptedOk;
  if (!CanShowBoxes()) {
    ReportUnshown("input", APrompt);
    return false;
  }
  bool ok = false;
  const QString text =
      QInputDialog::getText(QApplication::activeWindow(), ACaption, APrompt, QLineEdit::Normal, Value, &ok);
  // Value changes only on OK; Cancel keeps the caller's text.
  if (ok) Value = text;
  return ok;
}

namespace {

QString FileName(bool Save, QWidget* Parent, const QString& Caption, const QString& Dir,
                 const QString& Filter) {
  // chosen starts as Dir and is what a scripted answer replaces.
  QString chosen = Dir;
  bool scriptedOk = false;
  // The filter goes in as the request's text, so Texts() lists it for this request.
  if (ScriptedText(TDialogRequest::dkFileName, Caption, Filter, chosen, scriptedOk))
    return scriptedOk ? chosen : QString();
  if (!CanShowBoxes()) {
    ReportUnshown("file", Caption);
    return QString();
  }
  return Save ? QFileDialog::getSaveFileName(Parent, Caption, Dir, Filter)
              : QFileDialog::getOpenFileName(Parent, Caption, Dir, Filter);
}

}  // namespace

QString GetOpenFileName(QWidget* Parent, const QString& Caption, const QString& Dir, const QString& Filter) {
  return FileName(false, Parent, Caption, Dir, Filter);
}

QString GetSaveFileName(QWidget* Parent, const QString& Caption, const QString& Dir, const QString& Filter) {
  return FileName(true, Parent, Caption, Dir, Filter);
}

QString GetExistingDirectory(QWidget* Parent, const QString& Caption, const QString& Dir) {
  QString chosen = Dir;
  bool scriptedOk = false;
  if (ScriptedText(TDialogRequest::dkFileName, Caption, QString(), chosen, scriptedOk))
    return scriptedOk ? chosen : QString();
  if (!CanShowBoxes()) {
    ReportUnshown("folder", Caption);
    return QString();
  }
  // Folders always use Qt's own dialog rather than the native one, unlike the file boxes.
  return QFileDialog::getExistingDirectory(Parent, Caption, Dir,
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

}  // namespace Dialogs

// Each new script becomes current and keeps the one before it, so nested scripts answer innermost
// first.
TDialogScript::TDialogScript() : FPrevious(GCurrentScript) { GCurrentScript = this; }

TDialogScript::~TDialogScript() {
  // Scripts end in reverse order of their start; unlink wherever we are.
  if (GCurrentScript == this) {
    GCurrentScript = FPrevious;
    return;
  }
  // A script ending out of order is unlinked from the chain by pointing the one after it past it.
  for (TDialogScript* s = GCurrentScript; s; s = s->FPrevious)
    if (s->FPrevious == this) {
      s->FPrevious = FPrevious;
      break;
    }
}

TDialogScript* TDialogScript::Current() { return GCurrentScript; }

TDialogScript& TDialogScript::Answer(int ModalResult) {
  TAnswer a;
  a.ModalResult = ModalResult;
  FAnswers.append(a);
  return *this;
}

TDialogScript& TDialogScript::AnswerInput(bool Ok, const QString& Value) {
  TAnswer a;
  a.ModalResult = Ok ? mrOk : mrCancel;
  a.InputOk = Ok;
  a.InputValue = Value;
  FAnswers.append(a);
  return *this;
}

TDialogScript& TDialogScript::Drive(std::function<int(QDialog&)> Driver) {
  FDrivers.append(std::move(Driver));
  return *this;
}

std::function<int(QDialog&)> TDialogScript::TakeDriver() {
  // Without a queued driver an empty function is returned, which ShowModal tests before calling
  // it.
  return FDrivers.isEmpty() ? std::function<int(QDialog&)>() : FDrivers.takeFirst();
}

// Each request other than a plain message takes the first queued answer, so answers must be queued
// in the order the program asks.
int TDialogScript::Take(TDialogRequest& Request) {
  if (Request.Kind == TDialogRequest::dkMessage) {
    // A plain message needs no answer and takes none from the queue.
    Request.Scripted = true;
    Request.Answer = mrOk;
    FAsked.append(Request);
    return mrOk;
  }
  if (!FAnswers.isEmpty()) {
    const TAnswer a = FAnswers.takeFirst();
    Request.Scripted = true;
    Request.Answer = a.ModalResult;
    FAsked.append(Request);
    // For text requests the result follows InputOk rather than ModalResult, and the copy in FAsked
    // is replaced so it holds the answered value.
    if (Request.Kind == TDialogRequest::dkInputQuery || Request.Kind == TDialogRequest::dkFileName) {
      Request.Answer = a.InputOk ? mrOk : mrCancel;
      if (a.InputOk) Request.Value = a.InputValue;
      FAsked.last() = Request;
    }
    return Request.Answer;
  }
  // Unanswered requests are recorded with Scripted false, which Unanswered counts. Text requests
  // then cancel, and the others take DefaultAnswer.
  Request.Scripted = false;
  Request.Answer = Request.Kind == TDialogRequest::dkInputQuery || Request.Kind == TDialogRequest::dkFileName
                       ? mrCancel
                       : Dialogs::DefaultAnswer(Request.Buttons);
  FAsked.append(Request);
  return Request.Answer;
}

QStringList TDialogScript::Texts() const {
  QStringList out;
  for (const TDialogRequest& r : FAsked) out << r.Text;
  return out;
}

int TDialogScript::Unanswered() const {
  int n = 0;
  for (const TDialogRequest& r : FAsked)
    if (!r.Scripted) ++n;
  return n;
}

// Empties the queues and the record, but the script stays current.
void TDialogScript::Clear() {
  FAnswers.clear();
  FDrivers.clear();
  FAsked.clear();
}
