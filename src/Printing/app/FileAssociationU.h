#pragma once

// One file type of the desktop: a programmatic identifier, its extensions
// and its verbs, written to and removed from the user's desktop files.
//
// The desktop keeps file types in the freedesktop files of the user, and
// that is where Register writes, never anywhere else:
// - the desktop entry $XDG_DATA_HOME/applications/<ProgID>.desktop: the
//   program with the picture MIME types of the extensions (QMimeDatabase,
//   image types only) and one desktop action per verb; it stays hidden from
//   the menus (the installed tavora.desktop is the menu entry);
// - $XDG_CONFIG_HOME/mimeapps.list: the entry listed for those types under
//   "Added Associations", so file managers offer it;
// - the context-menu verb of the common file managers: a KDE service menu
//   ($XDG_DATA_HOME/kio/servicemenus/<ProgID>.desktop) and a GNOME Files
//   script ($XDG_DATA_HOME/nautilus/scripts/<verb>).
// $XDG_DATA_HOME defaults to ~/.local/share and $XDG_CONFIG_HOME to
// ~/.config; a relative value counts as unset.
//
// How the rules of a class registry map onto these files:
// - the extension's default value is the type's default application (the
//   user's "Default Applications" entry of mimeapps.list, else the one the
//   desktop would pick);
// - an owned type makes this entry the default of its types; when another
//   program is the default and the change is not forced, the user is asked
//   "Override File type for ext "<ext>"" first;
// - a type that is not owned never changes what the desktop opens it with
//   (what "gio mime" answers), whatever the user's files hold: where this
//   entry, listed, would become the answer (the user chose no default, or
//   only applications that are gone, or took the others away), Register
//   writes the previous answer as the user's choice (pins it, after the
//   applications named there that are gone) and Unregister takes that pin
//   away again; where no application opens the type, the entry is not
//   listed for it;
// - "Old Value": what Register replaced in the user's "Default
//   Applications" is recorded in the desktop entry (X-Tavora-Old-Value,
//   "type|previous|written" items) and put back by Unregister when the
//   entry still holds what Register wrote; a default naming this entry
//   without a record is removed;
// - force also takes this entry off the type's "Removed Associations" (the
//   user's own per-type choice that would hide the verb);
// - files found at these places that Register did not write (no
//   X-Tavora-ProgID marker) are left alone.

#include "platform/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

// One verb of a file type.
struct TCommand {
  QString Name;    // the verb
  QString Option;  // handed over with the file
};

class TFileAssociation {
public:
  TFileAssociation() = default;

  QString Name;         // programmatic identifier
  QString Description;  // display text
  QStringList Extensions;  // without the dot
  bool Owns = true;
  int Icon = 0;
  QString BlankStartOption;  // one extra argument of the program's command lines

  // Sorted by verb name ignoring case.
  const QList<TCommand>& Commands() const { return FCommands; }
  // A verb already there (ignoring case) takes the new option.
  void AddCommand(const QString& AName, const QString& AOption);
  // The index of the verb (ignoring case), or -1.
  int FindCommand(const QString& AName) const;
  void ClearCommands() { FCommands.clear(); }

  // The text form: "Name=..","Desc=..","Exts=..","Owns=True","Icon=0",
  // "cmds=""verb"",""option""" ... as one comma text.
  QString AsString() const;
  // Reads a text form over the current fields; unknown or malformed
  // elements are ignored.
  void SetAsString(const QString& Value);

  // Writes the association for the program; the topic names the receiving
  // component (kept in the entry as X-Tavora-Topic). Answers false when
  // nothing could be written.
  bool Register(const QString& Topic, bool Force);
  // Removes what Register wrote and puts back what it replaced.
  bool Unregister();

  // The program the entries start: the running program unless set.
  static QString ProgramPath();
  static void SetProgramPath(const QString& Path);

  // The file names Register uses (for this association's name).
  QString DesktopId() const;
  static QString DataHome();
  static QString ConfigHome();
  QString DesktopEntryPath() const;
  QString ServiceMenuPath() const;
  QString ScriptPath(const QString& Verb) const;
  static QString MimeAppsPath();
  // The picture MIME types of an extension (image/... only).
  static QStringList ImageMimeTypes(const QString& Extension);
  // The application the desktop opens a type with (as GLib's reader
  // decides), leaving out one id; empty when there is none.
  static QString EffectiveDefault(const QString& MimeType, const QString& ExcludeId);

private:
  QList<TCommand> FCommands;
};

// The comma text of string lists: items separated by commas or blanks,
// double quotes group (a doubled quote inside stands for one).
QStringList CommaTextToList(const QString& Text);
// Items holding a blank, a comma, a quote or a control character, and empty
// items, are quoted with inner quotes doubled.
QString ListToCommaText(const QStringList& List);
// Always quoted, inner quotes doubled.
QString QuotedItem(const QString& S);
