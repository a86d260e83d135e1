#pragma once

// Shared pieces of the window and grid tests.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

class QTemporaryDir;
class TmodShared;

// The program's settings module with its files in Dir: the settings file
// tavora.ini and a data file tavora.data holding Data, with Units as the
// current unit.
std::unique_ptr<TmodShared> NewTestShared(const QTemporaryDir& Dir, const QByteArray& Data, const QString& Units);

// A picture of one colour, and whether two colours are alike.
QImage SolidImage(int W, int H, QColor Colour);
bool NearColour(QColor A, QColor B, int Tolerance = 24);
