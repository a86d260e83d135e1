#pragma once

#include <QString>
#include <QStringView>

// Where the program keeps its files. Every folder answered exists.
namespace Paths {

// The program's base name: "tavora" (tavora.ini, tavora.data, tavora.tip).
QString ProgramBaseName();

// The user's folder for settings (the .ini files, window geometry):
// $TAVORA_HOME when set, else ~/.config/tavora.
QString UserSettingsDir();

// The user's folder for written data (temporary picture folders):
// $TAVORA_HOME when set, else ~/.local/share/tavora.
QString UserDataDir();

// A read-only file shipped with the program (".data", ".tip", help): the
// executable's folder when the file is there (a build tree), else
// ../share/tavora/ from that folder when it is there (installed under any
// prefix), else the prefix the program was built for + /share/tavora/.
// Answers the path whether or not the file exists.
QString ProgramFile(const QString& FileName);

// The thumbnail disk cache: $XDG_CACHE_HOME (default ~/.cache) +
// /Morvek/Common/Cache/ (with the trailing slash).
QString ThumbnailCacheDir();

// The folder with one "/" at its end.
QString WithTrailingSlash(const QString& Folder);

// Whether a file name matches a list of masks "*.EXT;*.EXT;..." (any case,
// the last ";" optional). A mask "*.*", or an empty list, takes every name;
// otherwise the name's extension must equal a mask's, so a name without an
// extension (or ending in ".") is taken by the catch-all only.
bool MatchesMaskList(const QString& FileName, const QString& Masks);

// Names in the order a person reads them: without regard to case, and runs
// of digits by their value ("img2" before "img10"). The browser shows a
// folder in this order, and a whole folder is added in it.
bool NameLess(QStringView A, QStringView B);

}  // namespace Paths
