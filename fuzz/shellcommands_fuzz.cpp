// Feeds arbitrary bytes to the shell command layer: as macro lines (what a
// second start or a file manager hands over), as command-line arguments, as
// association text forms and as single-instance messages. Every input must
// end without crash, hang or unbounded allocation, and:
// - arguments carried as macro lines dispatch exactly as the first start
//   would have dispatched them (switches do not travel);
// - an association read from its own text form writes the same text again;
// - a message decoded as complete gives back lines that encode to it.

#include "Printing/app/ShellCommandsU.h"
#include "Printing/app/SingleInstanceU.h"

#include <QCoreApplication>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool Ok, const char* What) {
  if (Ok) return;
  std::fprintf(stderr, "shell commands: %s\n", What);
  std::abort();
}

struct TRecorder {
  TShellCommandInterface Shell;
  QStringList Calls;
  TRecorder() {
    Shell.OnCmdOpenFile = [this](const QString& F, const QString& O) { Calls << "open" << F << O; };
    Shell.OnCmdCustom = [this](const QString& C, const QString& F, const QString& O) { Calls << C << F << O; };
    Shell.OnExecuteMacro = [this](QObject*, const QStringList& M) { Calls << "macro" << M; };
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static QCoreApplication* app = [] {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>("fuzz_shellcommands"), nullptr};
    return new QCoreApplication(argc, argv);
  }();
  (void)app;
  if (Size == 0 || Size > 64 * 1024) return 0;
  const int mode = Data[0] % 4;
  const QByteArray bytes(reinterpret_cast<const char*>(Data + 1), static_cast<qsizetype>(Size - 1));
  const QString text = QString::fromUtf8(bytes);

  switch (mode) {
    case 0: {
      TRecorder r;
      r.Shell.ExecuteMacro(text.split(QLatin1Char('\n')));
      break;
    }
    case 1: {
      QStringList args;
      for (const QByteArray& a : bytes.split('\0')) args << QString::fromUtf8(a);
      TRecorder direct;
      QStringList absolute;
      // Relative names travel as absolute ones: compare with absolute input.
      for (const TShellArgument& a : TShellCommandInterface::ParseCommandLine(args)) {
        if (a.Kind != TShellArgument::akCommand) continue;
        QString f = a.FileName;
        if (!f.isEmpty() && !f.startsWith(QLatin1Char('/'))) f = QDir::cleanPath(QStringLiteral("/w/") + f);
        absolute.prepend(f);
        direct.Shell.Dispatch(a.Command, f, a.Option);
      }
      TRecorder viaMacro;
      viaMacro.Shell.ExecuteMacro(TShellCommandInterface::MacroLinesFromArguments(args, QStringLiteral("/w")));
      // Dispatch order of `direct` is argument order; the macro lines come last first.
      QStringList reversed;
      for (qsizetype i = direct.Calls.size() - 3; i >= 0; i -= 3) reversed << direct.Calls.mid(i, 3);
      Check(viaMacro.Calls == reversed, "arguments changed on their way as macro lines");
      TRecorder r;
      r.Shell.ProcessCommandLine(args);
      break;
    }
    case 2: {
      TFileAssociation a;
      a.SetAsString(text);
      const QString once = a.AsString();
      TFileAssociation b;
      b.SetAsString(once);
      Check(b.AsString() == once, "association text form does not read back");
      break;
    }
    default: {
      QStringList lines;
      bool complete = false;
      if (TSingleInstance::DecodeMessage(bytes, lines, complete) && complete)
        Check(TSingleInstance::EncodeMessage(lines) == bytes || QString::fromUtf8(bytes).toUtf8() != bytes,
              "message does not encode back");
      break;
    }
  }
  return 0;
}
