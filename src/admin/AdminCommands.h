#pragma once
#include <QStringList>

// The sub-commands of cassa-admin. Each takes the words after its own name and returns the
// program's exit code: 0 done, 1 refused or failed, 2 wrong usage.
int InitCommand(const QStringList& args);
int HeaderCommand(const QStringList& args);
int CheckCommand(const QStringList& args);
int MigraCommand(const QStringList& args);    // MigraCommand.cpp
int AliasCommand(const QStringList& args);    // AliasCommand.cpp
int VerificaCommand(const QStringList& args); // VerificaCommand.cpp

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };
