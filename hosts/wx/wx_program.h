// Starts the toolkit, runs a program inside it, and shuts the toolkit down.
#pragma once

#include <functional>

namespace qb {

// fnRun runs once the toolkit is up (its windows run their own modal loops); its result is the
// process's exit code.
int RunWxProgram(int argc, char** argv, std::function<int()> fnRun);

}  // namespace qb
