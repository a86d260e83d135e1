#include "platform/LazyIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>

#include <memory>
#include <mutex>

namespace {

// What the copies of one lazy icon share.
struct TLazyIconState {
  std::mutex Mutex;
  std::function<QIcon()> Make;
  QIcon Icon;
  bool Made = false;
  bool Null = false;
};

class TLazyIconEngine : public QIconEngine {
public:
  explicit TLazyIconEngine(std::shared_ptr<TLazyIconState> State) : FState(std::move(State)) {}

  void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override {
    // QIcon::paint has aligned the rectangle to the icon's size already.
    Real().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
  }
  // QIcon scales the size by the screen's pixel ratio before it asks an
  // engine, and so does the real icon: ask it in its own terms.
  QSize actualSize(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    const qreal ratio = Ratio();
    if (ratio <= 1.0) return Real().actualSize(Size, Mode, State);
    return Real().actualSize(Size / ratio, Mode, State) * ratio;
  }
  QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    return Real().pixmap(Size, 1.0, Mode, State);
  }
  QPixmap scaledPixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State, qreal Scale) override {
    if (Scale <= 1.0) return pixmap(Size, Mode, State);
    return Real().pixmap(Size / Scale, Scale, Mode, State);
  }
  QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override {
    return Real().availableSizes(Mode, State);
  }
  QString iconName() override { return Real().name(); }
  bool isNull() override {
    const std::lock_guard<std::mutex> lock(FState->Mutex);
    return FState->Made ? FState->Icon.isNull() : FState->Null;
  }
  void addPixmap(const QPixmap& Pixmap, QIcon::Mode Mode, QIcon::State State) override {
    Own().addPixmap(Pixmap, Mode, State);
  }
  void addFile(const QString& FileName, const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    Own().addFile(FileName, Size, Mode, State);
  }
  QString key() const override { return QStringLiteral("TLazyIcon"); }
  // A copy shares the icon until one of them is changed (Own).
  QIconEngine* clone() const override { return new TLazyIconEngine(FState); }

private:
  static qreal Ratio() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
  }
  const QIcon& Real() {
    const std::lock_guard<std::mutex> lock(FState->Mutex);
    if (!FState->Made) {
      FState->Icon = FState->Make ? FState->Make() : QIcon();
      FState->Make = nullptr;
      FState->Made = true;
    }
    return FState->Icon;
  }
  // The real icon of this engine alone, to be changed.
  QIcon& Own() {
    const QIcon icon = Real();
    if (FState.use_count() > 1) {
      auto own = std::make_shared<TLazyIconState>();
      own->Icon = icon;
      own->Made = true;
      FState = std::move(own);
    }
    return FState->Icon;
  }

  std::shared_ptr<TLazyIconState> FState;
};

}  // namespace

QIcon LazyIcon(std::function<QIcon()> Make, bool Null) {
  auto state = std::make_shared<TLazyIconState>();
  state->Make = std::move(Make);
  state->Null = Null;
  return QIcon(new TLazyIconEngine(std::move(state)));
}
