// tallyvox-cli-paper: the companion that tallyvox-cli starts for the commands that draw with Qt.
// It takes the same command lines as tallyvox-cli and answers them the same way.
#include "Commands.h"
#include "QtPaperCommands.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    QtPaperCommands paper;
    const int code = runCli(args, std::cout, std::cerr, paper);
    if (!std::cout.flush()) {
        std::cerr << "tallyvox-cli: 无法写出结果\n";
        return code == kExitOk ? kExitFileError : code;
    }
    return code;
}
