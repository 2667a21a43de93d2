// bench_bare_window: the reference for the time to the first window of tarnwick (bench_first_map): a main window
// with two empty tree views side by side and nothing else, built with the same flags and the same Qt, so that what
// tarnwick takes beyond it is what tarnwick itself does before its window is up.

#include <QApplication>
#include <QMainWindow>
#include <QSplitter>
#include <QTreeView>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* splitter = new QSplitter(&window);
    splitter->addWidget(new QTreeView(splitter));
    splitter->addWidget(new QTreeView(splitter));
    window.setCentralWidget(splitter);
    window.resize(800, 500);
    window.show();
    return QApplication::exec();
}
