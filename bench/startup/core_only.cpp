// The reference for quillonctl's start-up: a program that links Qt Core alone, creates the
// application object, reads its arguments and prints a page of help text, as `quillonctl
// --help` does.

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    out << "Usage: bench_core_only <command> [options]\n\nCommands:\n";
    for (int i = 0; i < 14; ++i)
        out << "  command" << i << " --option VALUE [--flag]\n      What the command does, in one line.\n";
    out.flush();
    return args.isEmpty() ? 0 : 1;
}
