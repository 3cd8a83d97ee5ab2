#pragma once

#include "Commands.h"

#include <memory>

class QGuiApplication;

// The paper commands carried out here, with Qt: the companion program's side of PaperCommands.
class QtPaperCommands : public PaperCommands
{
public:
    QtPaperCommands();
    ~QtPaperCommands() override;

    int run(const ParsedArgs& args, std::ostream& out, std::ostream& err) override;

private:
    // Qt's PDF writer and fonts need a QGuiApplication, made when a command first needs it.
    void ensureApplication();

    std::unique_ptr<QGuiApplication> app_;
};
