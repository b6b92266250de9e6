/*
 * Sets up a Qt core application that lives for the whole command.
 */
#include <QCoreApplication>

#include "cli/cli_main.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return cli::runMain(argc, argv);
}
