#pragma once

// HEIF and AVIF pictures made by libheif's own encoder: through its command
// line tool heif-enc (package libheif-examples), the way users' files are
// converted, and through its library where heif-enc has no option for what
// a test needs (rotation properties, a colour description).

#include "ImageFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ImageFixtures {

// The heif-enc program; empty when it is not installed.
inline QString HeifEncProgram() { return QStandardPaths::findExecutable(QStringLiteral("heif-enc")); }

// Runs heif-enc on Input (the bytes of a PNG or JPEG file, InputSuffix
// "png" or "jpg") with Arguments and answers the file it wrote as
// OutputSuffix ("heic" or "avif"); fails the test and answers nothing
// when heif-enc fails.
inline QByteArray HeifEnc(const QByteArray& Input, const QString& InputSuffix, const QStringList& Arguments,
                          const QString& OutputSuffix) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.") + InputSuffix);
  const QString out = dir.filePath(QStringLiteral("out.") + OutputSuffix);
  WriteBytes(in, Input);
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(HeifEncProgram(), QStringList(Arguments) << QStringLiteral("-o") << out << in);
  const bool finished = process.waitForFinished(120000);
  const QByteArray said = process.readAll();
  EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
      << "heif-enc " << Arguments.join(' ').toStdString() << ": " << said.toStdString();
  QFile file(out);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "heif-enc wrote nothing: " << said.toStdString();
    return QByteArray();
  }
  return file.readAll();
}

// The picture written as PNG by Qt (with its colour space as an ICC
// profile, if it has one), then through heif-enc at quality 90.
inline QByteArray HeifEncPicture(const QImage& Picture, const QString& OutputSuffix,
                                 const QStringList& Arguments = {}) {
  return HeifEnc(QtBytes(Picture, "png"), QStringLiteral("png"), QStringList{"-q", "90"} + Arguments, OutputSuffix);
}

struct THeifMake {
  bool Avif = false;
  int Orientation = 1;      // 1 to 8: written as irot/imir properties
  int ExifOrientation = 0;  // 1 to 8: an EXIF block with that orientation; 0: none
  int NclxPrimaries = 0;    // a colour description with these primaries (sRGB transfer); 0: none
};
// The picture through libheif's encoder at quality 90; empty when libheif
// has no encoder for the coding. (In HeifFixtures.cpp: for the test
// programs that link libheif.)
QByteArray HeifLibrary(const QImage& Picture, const THeifMake& Make);

// 64 x 48: the quadrants of Quadrants(), large enough for the codecs'
// blocks and colour subsampling.
inline QImage HeifQuadrants() { return Quadrants().scaled(64, 48); }

}  // namespace ImageFixtures
