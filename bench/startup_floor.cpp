// The floor of the start-up benchmark: a Qt program that does nothing but
// show one window, started and watched exactly as Tavora is.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Floor - a bare window"));
  window.resize(800, 600);
  window.show();
  return QApplication::exec();
}
