// The floor for start-up: the barest Qt main window, built in the same tree with the same
// compiler and libraries, at the size of the program's first main window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(833, 633);
    window.show();
    return app.exec();
}
