#include "Commands.h"
#include "CompanionLauncher.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    CompanionLauncher companion(argv);
    const int code = runCli(args, std::cout, std::cerr, companion);
    // Output that never arrived (a full disk, a closed pipe) must not end in success.
    if (!std::cout.flush()) {
        std::cerr << "tallyvox-cli: 无法写出结果\n";
        return code == kExitOk ? kExitFileError : code;
    }
    return code;
}
